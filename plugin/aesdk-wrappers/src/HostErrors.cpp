// The three host error tables and the message of a host error.
#include "ae/HostErrors.h"

#include "hostsdk/Basic.h"

namespace ae {
namespace {

// Builds the text "<code>: <description>" from one table. A code absent from the table gets the
// word null in place of a description, so an unknown code still yields a message rather than a
// failure. Example: 517 looked up in pfErrors gives "517: Canceled", while 999 gives "999: null".
std::string messageOf(std::int32_t code, const ErrorTable& table)
{
    std::string message = std::to_string(code) + ": ";
    const auto text = table.find(code);
    message += text != table.end() ? text->second : "null";
    return message;
}

// Takes a reference to a five-element char array, so only a four-character string literal plus its
// terminator compiles here. Its four characters are handed to HOSTSDK_FOURCC in order.
constexpr std::int32_t fourCC(const char (&c)[5])
{
    return HOSTSDK_FOURCC(c[0], c[1], c[2], c[3]);
}

} // namespace

// Each table is a function-local static. The language builds it once, on the first call, even when
// several threads make that first call at once. Later calls return the same object, so the
// references handed out stay valid until the program exits.
const ErrorTable& pfErrors()
{
    static const ErrorTable table{
        {4, "Memory allocation failed"},
        {512, "Problems using a data structure"},
        {513, "Problems finding/using array member"},
        {514, "Problem with parameter data"},
        {515, "Problems accessing function through pointer"},
        {516, "Problems using a parameter passed to a callback"},
        {517, "Canceled"},
        {518, "Can't parse keyframe text"},
    };
    return table;
}

// Keys here are plain numbers and overlap the PF table's (4 appears in both), so a code only means
// something together with the table the caller picks.
const ErrorTable& aegpErrors()
{
    static const ErrorTable table{
        {1, ""},
        {2, ""},
        {3, ""},
        {4, ""},
        {5,
         "Some calls can only be used on UI (Main) or Render threads. Also, calls back to AE can only be made "
         "from the same thread AE called you on"},
        {6,
         "An attempt was made to write to a read only copy of an AE project. Project changes must originate in "
         "the UI/Main thread."},
        {13, "Acquire suite failed on a required suite"},
    };
    return table;
}

// Most keys are four-character codes packed by fourCC, but one key is a plain negative number.
// messageOf looks up both kinds the same way.
const ErrorTable& spErrors()
{
    static const ErrorTable table{
        {fourCC("!IMP"), "PICA error, applies to all PICA suites. See SPTypes.h."},
        {fourCC("stop"), "PICA error"},
        {fourCC("intr"), "PICA error"},
        {fourCC("fbar"), "PICA error"},
        {fourCC("!Acq"), "PICA access error"},
        {fourCC("!Rel"), "PICA access error"},
        {fourCC("AlRl"), "PICA access error"},
        {fourCC("AdEx"), "PICA adapter error"},
        {fourCC("BdAL"), "PICA adapter error"},
        {fourCC("Parm"), "Basic PICA error"},
        {fourCC("!Now"), "PICA debugging error"},
        {fourCC("!Nbl"), "PICA debugging error"},
        {-148, "PICA memory management error"},
        {fourCC("BkRg"), "PICA memory management error"},
        {fourCC("pFls"), "PICA cache-flushing error"},
        {fourCC("TAdd"), "PICA file-access error"},
        {fourCC("BFIt"), "PICA file-access error"},
        {fourCC("TIni"), "PICA plug-in atart-up error"},
        {fourCC("H!St"), "Errors PICA plug-in atart-up error"},
        {fourCC("NSPP"), "PICA interface error"},
        {fourCC("AISC"), "PICA interface error"},
        {fourCC("?Adp"), "PICA plug-in error"},
        {fourCC("PiLI"), "PICA plug-in error"},
        {fourCC("PiH0"), "PICA plug-in error"},
        {fourCC("AdHo"), "PICA plug-in error"},
        {fourCC("P!Fd"), "PICA plug-in error"},
        {fourCC("CPPL"), "PICA properties error"},
        {fourCC("BPrI"), "PICA properties error"},
        {fourCC("S!Fd"), "PICA suite access error"},
        {fourCC("SExi"), "PICA suite access error"},
        {fourCC("SRel"), "PICA suite access error"},
        {fourCC("SLIt"), "PICA suite access error"},
        {fourCC("SIVs"), "PICA suite access error"},
    };
    return table;
}

// The message is built by messageOf before the base class is constructed, while code_ keeps the
// raw number so callers can test the code itself instead of parsing the text.
HostException::HostException(std::int32_t code, const ErrorTable& table)
    : utils::Exception(messageOf(code, table)), code_(code)
{}

} // namespace ae
