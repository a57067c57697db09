// Texts at the host boundary: NUL-terminated UTF-16 names and expressions, and texts in memory handles.
#include "ae/aegp/Lock.h"

#include "utils/TextHash.h"

#include <exception>

namespace ae::aegp {

std::string utf16ToUtf8(const A_UTF16Char* units)
{
    // The host's units are read as char16_t, which needs both types to have the same size; the
    // view's length runs to the first zero unit.
    static_assert(sizeof(A_UTF16Char) == sizeof(char16_t));
    return utils::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units)));
}

// The host expects NUL-terminated names and expressions, so one zero unit is appended: "ab"
// becomes three units.
std::u16string utf8ToUtf16z(std::string_view text)
{
    std::u16string units = utils::toUtf16(text);
    units.push_back(u'\0');
    return units;
}

std::string readUtf16Handle(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle)
{
    // The text is converted while the handle is locked; freeing the handle stays with the caller.
    return lock<A_UTF16Char>(memory, handle, [](const A_UTF16Char* units) { return utf16ToUtf8(units); });
}

std::pair<std::string, std::string> readAndFreeBoth(const AEGP_MemorySuite1& memory, AEGP_MemHandle first,
                                                    AEGP_MemHandle second,
                                                    std::string (*read)(const AEGP_MemorySuite1&, AEGP_MemHandle))
{
    std::pair<std::string, std::string> texts;
    std::exception_ptr failure;
    try {
        texts.first = read(memory, nonNull(first));
        texts.second = read(memory, nonNull(second));
    } catch (...) {
        failure = std::current_exception();
    }
    // Both handles are freed even when reading failed, and a null one is skipped. The first
    // failure is the one rethrown, so a read's failure wins over any free's.
    for (AEGP_MemHandle handle : {first, second}) {
        if (!handle) {
            continue;
        }
        try {
            checkAErr(AE_SUITE_CALL(memory, AEGP_FreeMemHandle)(handle));
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return texts;
}

} // namespace ae::aegp
