// Reading the boolean handler's text.
#include "ae/arbitrary/Handlers.h"

namespace ae::arbitrary {

bool BooleanArbitraryParamHandler::deserialize(std::string_view text)
{
    constexpr std::string_view expected = "true";
    if (text.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Each character must match the lowercase letter of "true" or its uppercase form, so
        // "TRUE" and "True" read as true; any other text is false.
        if (c != expected[i] && c != expected[i] - ('a' - 'A')) {
            return false;
        }
    }
    return true;
}

} // namespace ae::arbitrary
