// Numbers of the text archives, written and read straight through the stream buffer, and the
// instantiation of Boost's text-archive templates for the two archive types.
#include "wn/utils/TextArchive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/basic_text_oarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>
#include <boost/archive/impl/text_oarchive_impl.ipp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>
#include <streambuf>
#include <system_error>

namespace boost::archive {
template class detail::archive_serializer_map<wn::utils::TextOArchive>;
template class detail::archive_serializer_map<wn::utils::TextIArchive>;
template class basic_text_oarchive<wn::utils::TextOArchive>;
template class basic_text_iarchive<wn::utils::TextIArchive>;
template class text_oarchive_impl<wn::utils::TextOArchive>;
template class text_iarchive_impl<wn::utils::TextIArchive>;
} // namespace boost::archive

namespace wn::utils {
namespace {

using boost::archive::archive_exception;

// Writes a float value (held in a double) as "%.9e" would, with exact integer arithmetic: its
// 10 significant digits rounded half to even from the exact binary value. Null when the value is
// not a float or lies outside the range the 128-bit arithmetic covers (zero, |v| < 1e-22, non-finite);
// the caller then falls back to the general formatter.
char* writeFloatScientific9(char* out, double value)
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

// Room for a delimiter and the longest token written: a double's "%.17e" or a 64-bit integer.
constexpr std::size_t TOKEN_ROOM = 48;

bool isClassicSpace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What the stream's sentry does before a formatted read: on a good stream, flush the tied stream and
// skip white space. The stream buffer positioned at the number, or null with the stream failed.
std::streambuf* startNumber(std::istream& in)
{
    if (!in.good()) {
        in.setstate(std::ios_base::failbit);
        return nullptr;
    }
    if (in.tie() != nullptr) {
        in.tie()->flush();
    }
    std::streambuf* buffer = in.rdbuf();
    if (in.flags() & std::ios_base::skipws) {
        int c = buffer->sgetc();
        while (c != std::char_traits<char>::eof() && isClassicSpace(c)) {
            c = buffer->snextc();
        }
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            return nullptr;
        }
    }
    return buffer;
}

// The characters the standard extractor takes for a floating-point number in the classic locale: a
// sign, digits with at most one point (leading zeros kept as one), then an exponent once a digit was
// seen. True when the input ended.
bool scanFloatToken(std::streambuf* buffer, std::string& token)
{
    constexpr int eof = std::char_traits<char>::eof();
    token.clear();
    int c = buffer->sgetc();
    if (c == '+' || c == '-') {
        token += char(c);
        c = buffer->snextc();
    }
    bool mantissa = false;
    while (c == '0') {
        if (!mantissa) {
            token += '0';
            mantissa = true;
        }
        c = buffer->snextc();
    }
    bool point = false;
    bool exponent = false;
    while (c != eof) {
        if (c >= '0' && c <= '9') {
            token += char(c);
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            token += '.';
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            token += 'e';
            exponent = true;
            c = buffer->snextc();
            if (c != '+' && c != '-') {
                continue;
            }
            token += char(c);
        } else {
            break;
        }
        c = buffer->snextc();
    }
    return c == eof;
}

// The token's value as the C library's strtof/strtod gives it, with the extractor's rules: the whole
// token must be a number and an overflow fails (a value too small for the type reads as what the C
// library rounds it to).
template <class T>
bool convertFloatToken(std::string const& token, T& value)
{
    char const* begin = token.data();
    char const* end = begin + token.size();
    if (begin != end && *begin == '+') {
        ++begin; // the C library takes a plus sign, std::from_chars does not
        if (begin != end && *begin == '-') {
            return false;
        }
    }
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ec == std::errc() && result.ptr == end) {
        return true;
    }
    if (result.ec != std::errc::result_out_of_range || result.ptr != end) {
        return false;
    }
    // Beyond the type's range: the standard extractor decides between overflow and underflow.
    std::istringstream alone(token);
    alone.imbue(std::locale::classic());
    alone >> value;
    return !alone.fail();
}

// Reads an integer as the standard extractor of type T does in decimal: a sign, digits, an overflow
// or no digits fails; a minus sign before an unsigned type negates modulo its range. True when read.
template <class T>
bool scanInteger(std::streambuf* buffer, T& value, bool& ended)
{
    using Unsigned = std::make_unsigned_t<T>;
    constexpr int eof = std::char_traits<char>::eof();
    int c = buffer->sgetc();
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = buffer->snextc();
    }
    const Unsigned max = negative && std::is_signed_v<T> ? Unsigned(-Unsigned(std::numeric_limits<T>::min()))
                                                         : Unsigned(std::numeric_limits<T>::max());
    Unsigned result = 0;
    bool digits = false;
    bool overflow = false;
    while (c >= '0' && c <= '9') {
        const auto digit = Unsigned(c - '0');
        digits = true;
        if (result > max / 10) {
            overflow = true;
        } else {
            result = Unsigned(result * 10);
            overflow |= result > max - digit;
            result = Unsigned(result + digit);
        }
        c = buffer->snextc();
    }
    ended = c == eof;
    if (!digits || overflow) {
        return false;
    }
    value = T(negative ? Unsigned(-result) : result);
    return true;
}

[[noreturn]] void throwInputError()
{
    boost::serialization::throw_exception(archive_exception(archive_exception::input_stream_error));
}

// `in >> value` for a floating-point type; throws where Boost's archive would.
template <class T>
void readFloat(std::istream& in, std::string& token, T& value)
{
    std::streambuf* buffer = startNumber(in);
    if (buffer == nullptr) {
        throwInputError();
    }
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (scanFloatToken(buffer, token)) {
        state |= std::ios_base::eofbit;
    }
    if (!convertFloatToken(token, value)) {
        state |= std::ios_base::failbit;
    }
    if (state != std::ios_base::goodbit) {
        in.setstate(state);
    }
    if (in.fail()) {
        throwInputError();
    }
}

// `in >> value` for an integer type: extracted as `Extracted` (int and short are read as long and
// then checked against their range, as the standard stream does); throws where Boost's archive would.
template <class Extracted, class T>
void readInteger(std::istream& in, T& value)
{
    if ((in.flags() & std::ios_base::basefield) != std::ios_base::dec) {
        if (!(in >> value)) {
            throwInputError();
        }
        return;
    }
    std::streambuf* buffer = startNumber(in);
    if (buffer == nullptr) {
        throwInputError();
    }
    Extracted extracted = 0;
    bool ended = false;
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (!scanInteger(buffer, extracted, ended) || extracted < Extracted(std::numeric_limits<T>::min()) ||
        extracted > Extracted(std::numeric_limits<T>::max())) {
        state |= std::ios_base::failbit;
    } else {
        value = T(extracted);
    }
    if (ended) {
        state |= std::ios_base::eofbit;
    }
    if (state != std::ios_base::goodbit) {
        in.setstate(state);
    }
    if (in.fail()) {
        throwInputError();
    }
}

} // namespace

namespace detail {
char* writeScientific(char* out, double value, int precision)
{
    if (precision == 9) {
        if (char* end = writeFloatScientific9(out, value)) {
            return end;
        }
    }
    return std::to_chars(out, out + 32 + precision, value, std::chars_format::scientific, precision).ptr;
}

void readTextBytes(std::istream& in, std::size_t size, std::string& text)
{
    // Bytes known to be buffered are read at once; beyond them the text grows chunk by chunk.
    const std::streamsize buffered = in.rdbuf() != nullptr ? in.rdbuf()->in_avail() : 0;
    constexpr std::size_t CHUNK = 64 * 1024;
    std::size_t n = std::min(size, std::max(CHUNK, buffered > 0 ? static_cast<std::size_t>(buffered) : 0));
    std::string bytes;
    while (bytes.size() < size) {
        const std::size_t at = bytes.size();
        bytes.resize(at + n);
        in.read(bytes.data() + at, static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(in.gcount()) != n) {
            throwInputError();
        }
        n = std::min(CHUNK, size - bytes.size());
    }
    text = std::move(bytes);
}
namespace {
// Scratch memory above this size is given back once its archive is written, so that one large state
// does not keep its size on every thread that wrote it.
constexpr std::size_t KEPT_SCRATCH_CAPACITY = 16u << 20;

// A deque, as growing it keeps the strings of the archives still open where they are.
struct ScratchPool {
    std::deque<std::string> byDepth;
    std::size_t depth = 0;
};

thread_local ScratchPool scratchPool;

std::string& takeScratch()
{
    ScratchPool& pool = scratchPool;
    if (pool.byDepth.size() <= pool.depth) {
        pool.byDepth.resize(pool.depth + 1);
    }
    return pool.byDepth[pool.depth++];
}
} // namespace

ScratchText::ScratchText() : memory(takeScratch())
{
    memory.resize(memory.capacity());
    setp(memory.data(), memory.data() + memory.size());
}

ScratchText::~ScratchText()
{
    if (memory.capacity() > KEPT_SCRATCH_CAPACITY) {
        std::string().swap(memory);
    }
    --scratchPool.depth;
}

void ScratchText::reserve(std::size_t count)
{
    const std::size_t used = std::size_t(pptr() - pbase());
    if (memory.size() - used >= count) {
        return;
    }
    memory.resize(std::max(used + count, std::max<std::size_t>(2 * memory.size(), 4096)));
    // setp and a pbump of the written size, in steps an int can hold
    setp(memory.data(), memory.data() + memory.size());
    for (std::size_t left = used; left > 0;) {
        const int step = int(std::min<std::size_t>(left, std::numeric_limits<int>::max()));
        pbump(step);
        left -= std::size_t(step);
    }
}

ScratchText::int_type ScratchText::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    reserve(1);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize ScratchText::xsputn(char const* bytes, std::streamsize count)
{
    if (count <= 0) {
        return 0;
    }
    reserve(std::size_t(count));
    std::memcpy(pptr(), bytes, std::size_t(count));
    for (std::streamsize left = count; left > 0;) {
        const int step = int(std::min<std::streamsize>(left, std::numeric_limits<int>::max()));
        pbump(step);
        left -= step;
    }
    return count;
}
} // namespace detail

TextOArchive::TextOArchive(std::ostream& stream, unsigned flags) : text_oarchive_impl<TextOArchive>(stream, flags)
{
    if ((flags & boost::archive::no_header) == 0) {
        init();
    }
}

// As Boost's newtoken() and the stream's output would: a failed stream throws before the delimiter,
// and a delimiter that cannot be written throws before the token.
void TextOArchive::writeToken(char* text, char* end)
{
    if (os.fail()) {
        boost::serialization::throw_exception(archive_exception(archive_exception::output_stream_error));
    }
    char* begin = text;
    switch (delimiter) {
    case eol:
        *--begin = '\n';
        delimiter = space;
        break;
    case space:
        *--begin = ' ';
        break;
    case none:
        delimiter = space;
        break;
    }
    if (!os.good()) {
        return; // a stream at its end takes nothing, as its sentry would refuse it
    }
    if (os.tie() != nullptr) {
        os.tie()->flush();
    }
    const std::streamsize length = end - begin;
    const std::streamsize written = os.rdbuf()->sputn(begin, length);
    if (written != length) {
        os.setstate(std::ios_base::badbit);
        if (written < text - begin) {
            boost::serialization::throw_exception(archive_exception(archive_exception::output_stream_error));
        }
    }
}

void TextOArchive::saveScientific(double value, int precision)
{
    char token[TOKEN_ROOM];
    writeToken(token + 1, detail::writeScientific(token + 1, value, precision));
}

void TextOArchive::saveInteger(long long value)
{
    char token[TOKEN_ROOM];
    writeToken(token + 1, std::to_chars(token + 1, token + sizeof(token), value).ptr);
}

void TextOArchive::saveUnsigned(unsigned long long value)
{
    char token[TOKEN_ROOM];
    writeToken(token + 1, std::to_chars(token + 1, token + sizeof(token), value).ptr);
}

TextIArchive::TextIArchive(std::istream& stream, unsigned flags) : text_iarchive_impl<TextIArchive>(stream, flags)
{
    if ((flags & boost::archive::no_header) == 0) {
        init();
    }
}

void TextIArchive::load(std::string& value)
{
    std::size_t size = 0;
    loadNumber(size);
    is.get(); // the blank before the bytes
    detail::readTextBytes(is, size, value);
}

void TextIArchive::loadNumber(float& value)
{
    readFloat(is, token, value);
}

void TextIArchive::loadNumber(double& value)
{
    readFloat(is, token, value);
}

void TextIArchive::loadNumber(short& value)
{
    readInteger<long>(is, value);
}

void TextIArchive::loadNumber(unsigned short& value)
{
    readInteger<unsigned short>(is, value);
}

void TextIArchive::loadNumber(int& value)
{
    readInteger<long>(is, value);
}

void TextIArchive::loadNumber(unsigned& value)
{
    readInteger<unsigned>(is, value);
}

void TextIArchive::loadNumber(long& value)
{
    readInteger<long>(is, value);
}

void TextIArchive::loadNumber(unsigned long& value)
{
    readInteger<unsigned long>(is, value);
}

void TextIArchive::loadNumber(long long& value)
{
    readInteger<long long>(is, value);
}

void TextIArchive::loadNumber(unsigned long long& value)
{
    readInteger<unsigned long long>(is, value);
}

} // namespace wn::utils
