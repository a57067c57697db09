// Text-archive form of stored states: one object per archive, written and read in the classic
// locale. Include only where archives are written or read (the archive headers are heavy).
#pragma once

#include "wn/Exceptions.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <algorithm>
#include <charconv>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

namespace wn::utils {

namespace detail {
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
