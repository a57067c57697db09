// From the core's last error to the plug-in's exceptions.
#include "corvane/wn/Errors.h"

#include "corvane/wn.h"
#include "corvane/wn/Safe.h"

#include <string>

namespace corvane::wn {
namespace {

// Builds an exception of type E whose message is the prefix followed by the core's text. For
// example, "Absent Geo: " with "no mesh" gives "Absent Geo: no mesh".
template <class E>
std::exception_ptr withPrefix(const char* prefix, std::string_view text)
{
    std::string message = prefix;
    message += text;
    return std::make_exception_ptr(E(message));
}

} // namespace

// The None kind gives a null pointer, so callers must test for None first. The FACSLoading kind
// drops the core's text, and any kind not listed becomes an IllegalStateException with an empty
// message.
std::exception_ptr coreErrorOf(std::int32_t kind, std::string_view text)
{
    switch (kind) {
    case wn_ErrorType_None:
        return nullptr;
    case wn_ErrorType_Uknown:
        return withPrefix<UknownExcpetion>("Error: ", text);
    case wn_ErrorType_AbsentGeo:
        return withPrefix<AbsentGeoException>("Absent Geo: ", text);
    case wn_ErrorType_MienWatchGeoInput:
        return withPrefix<MienForgeOrMienWatchException>("MienForge or MienWatch Error: ", text);
    case wn_ErrorType_FACSLoading:
        return std::make_exception_ptr(utils::NotImplementedError());
    case wn_ErrorType_ModelLoading:
        return withPrefix<ModelLoadingException>("Model Loading: ", text);
    case wn_ErrorType_NotImplemented:
        return withPrefix<NotImplementedException>("Not Implemented: ", text);
    case wn_ErrorType_PrecalcLoading:
        return withPrefix<PrecalcLoadingException>("Analysis Loading Exception: ", text);
    case wn_ErrorType_PrecalcOpenFile:
        return withPrefix<PrecalcOpenFileException>("Open Analysis File Error: ", text);
    case wn_ErrorType_MissingData:
        return withPrefix<PrecalcMissingDataException>("Analysis File Missing Data: ", text);
    case wn_ErrorType_PrecalcComputation:
        return withPrefix<PrecalcComputationException>("Analysis Error: ", text);
    default:
        return std::make_exception_ptr(utils::IllegalStateException(""));
    }
}

// Reports a pending core error through the binding's logger as "<call> failed." and does not
// raise. Nothing is logged when no error is pending.
void logPendingCoreError(std::string_view call)
{
    const auto kind = static_cast<std::int32_t>(wn_getLastError());
    if (kind == wn_ErrorType_None) {
        return;
    }
    // A null message is handled as empty text.
    const char* text = wn_getLastErrorMessage();
    bindingLogger().error(std::string(call) + " failed.",
                          coreErrorOf(kind, text ? std::string_view(text) : std::string_view()));
}

void checkLastCoreError()
{
    const auto kind = static_cast<std::int32_t>(wn_getLastError());
    if (kind == wn_ErrorType_None) {
        return;
    }
    const char* text = wn_getLastErrorMessage();
    // The kind is never None at this point, so the exception pointer rethrown here is never null.
    std::rethrow_exception(coreErrorOf(kind, text ? std::string_view(text) : std::string_view()));
}

} // namespace corvane::wn
