// Text-archive form of stored states: one object per archive, written and read in the classic
// locale. Include only where archives are written or read (the archive headers are heavy).
#pragma once

#include "wn/Exceptions.h"
#include "wn/utils/ReadRefusal.h"
#include "wn/utils/TextArchive.h"

#include <boost/archive/archive_exception.hpp>

#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

namespace wn::utils {

namespace detail {
// Sets the classic locale on the stream and its buffer; it stays set afterwards.
inline void useClassicLocale(std::ios& stream)
{
    stream.imbue(std::locale::classic());
    if (stream.rdbuf() != nullptr) {
        stream.rdbuf()->pubimbue(std::locale::classic());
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
    TextOArchive archive(stream);
    archive << value;
}

// Reads `value` from a text archive. False when the text is malformed (the archive library's error
// or a SerializationException while reading), whose text goes to the thread's RefusalRecorder; `value`
// may then be partly overwritten. Other exceptions pass through.
template <class T>
bool deserialize(std::istream& stream, T& value)
{
    detail::useClassicLocale(stream);
    try {
        TextIArchive archive(stream);
        archive.template get_helper<detail::ArchiveInput>(detail::archiveInputKey()).stream = &stream;
        archive >> value;
    } catch (boost::archive::archive_exception const& e) {
        recordRefusal(e.what());
        return false;
    } catch (wn::exceptions::SerializationException const& e) {
        recordRefusal(e.what());
        return false;
    }
    return true;
}

template <class T>
std::string serializeToString(T const& value)
{
    detail::ScratchText scratch;
    std::ostream stream(&scratch);
    serialize(stream, value);
    return std::string(scratch.text());
}

template <class T>
bool deserializeFromString(std::string const& text, T& value)
{
    detail::StringReadBuffer buffer(text);
    std::istream stream(&buffer);
    return deserialize(stream, value);
}

} // namespace wn::utils
