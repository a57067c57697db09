// Text-archive form of stored states: one object per archive, written and read in the classic
// locale. Include only where archives are written or read (the archive headers are heavy).
#pragma once

#include "wn/Exceptions.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

namespace wn::utils {

namespace detail {
// Writes a float value (held in a double) as "%.9e" would, with exact integer arithmetic: its
// 10 significant digits rounded half to even from the exact binary value. Null when the value is
// not a float or lies outside the range the 128-bit arithmetic covers (zero, |v| < 1e-22, non-finite);
// the caller then falls back to the general formatter.
inline char* writeFloatScientific9(char* out, double value)
{
    using u128 = unsigned __int128;
    const float single = float(value);
    if (!std::isfinite(value) || double(single) != value || value == 0.0) {
        return nullptr;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    const int biased = int((bits >> 23) & 0xffu);
    if (biased == 0) {
        return nullptr; // subnormal, far below the covered range
    }
    const std::uint64_t mantissa = (bits & 0x7fffffu) | 0x800000u;
    const int exponent2 = biased - 150; // |value| = mantissa * 2^exponent2
    static constexpr auto powersOf10 = [] {
        std::array<u128, 39> powers{};
        powers[0] = 1;
        for (std::size_t i = 1; i < powers.size(); ++i) {
            powers[i] = powers[i - 1] * 10;
        }
        return powers;
    }();
    // floor(log10 |value|) is this estimate or one more; the scaled value settles it.
    int decimalExponent = ((biased - 127) * 78913) >> 18;
    std::uint64_t digits = 0;
    bool roundUp = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = 9 - decimalExponent; // digits = |value| * 10^scale, rounded
        u128 quotient;
        int halfComparison; // remainder against half the divisor: <0, 0, >0
        if (scale >= 0) {
            if (scale > 31) {
                return nullptr;
            }
            const u128 scaled = u128(mantissa) * powersOf10[std::size_t(scale)];
            if (exponent2 >= 0) {
                quotient = scaled << exponent2;
                halfComparison = -1;
            } else {
                const int shift = -exponent2;
                if (shift >= 127) {
                    return nullptr;
                }
                quotient = scaled >> shift;
                const u128 remainder = scaled - (quotient << shift);
                const u128 half = u128(1) << (shift - 1);
                halfComparison = remainder < half ? -1 : (remainder == half ? 0 : 1);
            }
        } else {
            // |value| >= 1e10 > 2^24, so exponent2 > 0 and the value is an integer below 2^128.
            const u128 whole = u128(mantissa) << exponent2;
            const u128 divisor = powersOf10[std::size_t(-scale)];
            quotient = whole / divisor;
            const u128 twiceRemainder = (whole - quotient * divisor) * 2;
            halfComparison = twiceRemainder < divisor ? -1 : (twiceRemainder == divisor ? 0 : 1);
        }
        if (quotient < 1000000000u) {
            --decimalExponent;
            continue;
        }
        if (quotient >= 10000000000u) {
            ++decimalExponent;
            continue;
        }
        digits = std::uint64_t(quotient);
        roundUp = halfComparison > 0 || (halfComparison == 0 && (digits & 1u) != 0);
        break;
    }
    if (digits == 0) {
        return nullptr;
    }
    if (roundUp && ++digits == 10000000000u) {
        digits = 1000000000u;
        ++decimalExponent;
    }
    if (value < 0) {
        *out++ = '-';
    }
    char mantissaText[10];
    for (int i = 9; i >= 0; --i) {
        mantissaText[i] = char('0' + digits % 10);
        digits /= 10;
    }
    *out++ = mantissaText[0];
    *out++ = '.';
    std::memcpy(out, mantissaText + 1, 9);
    out += 9;
    *out++ = 'e';
    *out++ = decimalExponent < 0 ? '-' : '+';
    const int magnitude = decimalExponent < 0 ? -decimalExponent : decimalExponent;
    *out++ = char('0' + magnitude / 10);
    *out++ = char('0' + magnitude % 10);
    return out;
}

// Writes numbers in scientific notation, the form archives give floats, with std::to_chars: the
// same characters as the C library's "%.*e" (both round correctly), several times faster. Every
// other form is left to the standard facet.
class ScientificNumPut : public std::num_put<char> {
protected:
    iter_type do_put(iter_type out, std::ios_base& io, char fill, double value) const override
    {
        constexpr auto special = std::ios_base::showpos | std::ios_base::uppercase;
        const std::streamsize precision = io.precision();
        if ((io.flags() & std::ios_base::floatfield) != std::ios_base::scientific || (io.flags() & special) ||
            io.width() != 0 || precision <= 0 || precision > 64) {
            return std::num_put<char>::do_put(out, io, fill, value);
        }
        char text[96];
        if (precision == 9) {
            if (char* end = writeFloatScientific9(text, value)) {
                return std::copy(text, end, out);
            }
        }
        const std::to_chars_result result =
            std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific, int(precision));
        if (result.ec != std::errc()) {
            return std::num_put<char>::do_put(out, io, fill, value);
        }
        return std::copy(text, result.ptr, out);
    }
};

// The classic locale with that facet.
inline std::locale const& archiveLocale()
{
    static const std::locale locale(std::locale::classic(), new ScientificNumPut);
    return locale;
}

// Sets the classic locale on the stream and its buffer; it stays set afterwards.
inline void useClassicLocale(std::ios& stream)
{
    stream.imbue(archiveLocale());
    if (stream.rdbuf() != nullptr) {
        stream.rdbuf()->pubimbue(archiveLocale());
    }
}

// Reads a string where it lies, without the copy an istringstream makes of it.
class StringReadBuffer : public std::streambuf {
public:
    explicit StringReadBuffer(std::string const& text)
    {
        // The get area is only read: putting back a character moves the position, never writes.
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// The stream an archive reads from, for record routines that must bound a claimed size by the bytes
// actually left (Boost gives them no access to it). Registered by `deserialize` under its own key.
struct ArchiveInput {
    std::istream* stream = nullptr;
};

inline void* archiveInputKey()
{
    static char key;
    return &key;
}

// The stream registered for an archive; null when the archive was opened elsewhere.
template <class Archive>
std::istream* archiveInput(Archive& archive)
{
    return archive.template get_helper<ArchiveInput>(archiveInputKey()).stream;
}
} // namespace detail

// Writes `value` as the one top-level object of a text archive; the archive ends with a line feed.
template <class T>
void serialize(std::ostream& stream, T const& value)
{
    detail::useClassicLocale(stream);
    boost::archive::text_oarchive archive(stream);
    archive << value;
}

// Reads `value` from a text archive. False when the text is malformed (the archive library's error
// or a SerializationException while reading); `value` may then be partly overwritten. Other
// exceptions pass through.
template <class T>
bool deserialize(std::istream& stream, T& value)
{
    detail::useClassicLocale(stream);
    try {
        boost::archive::text_iarchive archive(stream);
        archive.template get_helper<detail::ArchiveInput>(detail::archiveInputKey()).stream = &stream;
        archive >> value;
    } catch (boost::archive::archive_exception const&) {
        return false;
    } catch (wn::exceptions::SerializationException const&) {
        return false;
    }
    return true;
}

template <class T>
std::string serializeToString(T const& value)
{
    std::ostringstream stream;
    serialize(stream, value);
    return std::move(stream).str();
}

template <class T>
bool deserializeFromString(std::string const& text, T& value)
{
    detail::StringReadBuffer buffer(text);
    std::istream stream(&buffer);
    return deserialize(stream, value);
}

} // namespace wn::utils
