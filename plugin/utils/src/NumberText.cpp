// Reading decimal integers. Decimal digits of other scripts by table: every decimal digit of Unicode 15
// lies in a run of ten consecutive code points, zero to nine, so the first code point of each run is
// the whole table.
#include "utils/NumberText.h"

#include "Utf8Decoding.h"
#include "utils/Exceptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

namespace utils {
namespace {

constexpr std::array<char32_t, 68> digitZeros = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,   0xC66,   0xCE6,
    0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,
    0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,
    0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0,
    0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8,
    0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E950, 0x1FBF0,
};
static_assert(std::is_sorted(digitZeros.begin(), digitZeros.end()));

} // namespace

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

std::optional<int> decimalDigitValue(char32_t codePoint)
{
    // The last run that starts at or before the code point.
    const auto after = std::upper_bound(digitZeros.begin(), digitZeros.end(), codePoint);
    if (after == digitZeros.begin()) {
        return std::nullopt;
    }
    const char32_t offset = codePoint - *(after - 1);
    return offset < 10 ? std::optional<int>(static_cast<int>(offset)) : std::nullopt;
}

std::optional<std::int32_t> parseDecimalInt32(std::string_view utf8)
{
    std::size_t i = 0;
    bool negative = false;
    if (!utf8.empty() && (utf8[0] == '+' || utf8[0] == '-')) {
        negative = utf8[0] == '-';
        i = 1;
    }
    if (i == utf8.size()) {
        return std::nullopt;
    }
    // Accumulated as a magnitude, which may reach 2^31 for the smallest value.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    while (i < utf8.size()) {
        const std::optional<int> digit = decimalDigitValue(detail::decodeUtf8(utf8, i));
        if (!digit) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + *digit;
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    if (!negative && magnitude == limit) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace utils
