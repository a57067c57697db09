// Reading decimal integers.
#include "utils/NumberText.h"

#include "utils/Exceptions.h"

#include <charconv>
#include <system_error>

namespace utils {

std::int32_t parseInt(std::string_view text)
{
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus sign; a plus sign may not precede a minus sign.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            throw NumberFormatException();
        }
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw NumberFormatException();
    }
    return value;
}

} // namespace utils
