// Shortest round-trip digits from std::to_chars, laid out plainly or with an exponent.
#include "utils/FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace utils {
namespace {

// Non-finite values and zeros get fixed spellings, and negative zero keeps its sign. Other values
// take the shortest scientific digits from to_chars, with the point removed. They are laid out
// plainly when the magnitude lies in [1e-3, 1e7) and in exponent form otherwise.
template <class T>
std::string shortestText(T value)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }

    // Scientific form gives the shortest digits d.ddd and the decimal exponent.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)error; // the buffer is large enough for any float or double
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // atoi accepts the signed exponent after 'e', so "+03" gives 3 and "-05" gives -5.
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    std::string result = std::signbit(value) ? "-" : "";
    const T magnitude = std::fabs(value);
    if (magnitude >= static_cast<T>(1e-3) && magnitude < static_cast<T>(1e7)) {
        // With exponent e there are e + 1 integer digits. 1234.5 gives digits 12345 and e = 3, so
        // "1234.5". 100 gives digits 1 and e = 2, padded to "100.0".
        if (exponent >= 0) {
            const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= integerDigits) {
                result += digits;
                result.append(integerDigits - digits.size(), '0');
                result += ".0";
            } else {
                result += digits.substr(0, integerDigits);
                result += '.';
                result += digits.substr(integerDigits);
            }
        } else {
            // A negative exponent e needs -e - 1 zeros after the point: 0.00123 has e = -3, giving
            // "0.00123".
            result += "0.";
            result.append(static_cast<std::size_t>(-exponent - 1), '0');
            result += digits;
        }
    } else {
        // A lone digit gets ".0", so 1e7 reads "1.0E7", while 1.5e-5 reads "1.5E-5".
        result += digits[0];
        result += '.';
        result += digits.size() > 1 ? digits.substr(1) : std::string("0");
        result += 'E';
        result += std::to_string(exponent);
    }
    return result;
}

} // namespace

std::string floatToText(float value)
{
    return shortestText(value);
}

std::string doubleToText(double value)
{
    return shortestText(value);
}

} // namespace utils
