// The text archives of stored states: Boost's text archives token for token, but numbers go straight
// between value and stream buffer instead of through the stream's formatted input and output per
// value, which is where the time of a state with thousands of floats went. Values are written as
// Boost writes them (floats as "%.9e", doubles as "%.17e", integers in decimal) and read with the
// same grammar, results and stream states as the standard extractors. Include only where archives
// are written or read (the archive headers are heavy).
#pragma once

#include <boost/archive/detail/register_archive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <cstddef>
#include <limits>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>

namespace wn::utils {

namespace detail {
// Arithmetic types whose tokens the archives below write and read themselves; characters and bools
// keep Boost's own forms.
template <class T>
inline constexpr bool isArchiveNumber = std::is_same_v<T, float> || std::is_same_v<T, double> ||
    (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && !std::is_same_v<T, signed char> &&
     !std::is_same_v<T, unsigned char> && !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
     !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>);

// Writes a number in scientific notation with `precision` digits after the point, the characters of
// the C library's "%.*e"; returns the end. `out` holds at least 32 + precision characters.
char* writeScientific(char* out, double value, int precision);

// Reads `size` bytes of a text into `text`, which grows chunk by chunk as the bytes arrive, so that a
// claimed size never runs ahead of the input; throws Boost's input stream error when they end first.
void readTextBytes(std::istream& in, std::size_t size, std::string& text);

// The text of one archive being written, in memory this thread keeps for the archives it writes at
// the same nesting depth (a record whose field is the text of another archive writes that one while
// its own is open). Growing a fresh string for every archive cost more in page faults than writing.
class ScratchText : public std::streambuf {
public:
    ScratchText();
    ~ScratchText() override;
    ScratchText(ScratchText const&) = delete;
    ScratchText& operator=(ScratchText const&) = delete;

    std::string_view text() const { return {pbase(), std::size_t(pptr() - pbase())}; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(char const* bytes, std::streamsize count) override;

private:
    // Makes room for `count` more bytes after the written ones.
    void reserve(std::size_t count);

    std::string& memory;
};
} // namespace detail

class TextOArchive : public boost::archive::text_oarchive_impl<TextOArchive> {
public:
    explicit TextOArchive(std::ostream& stream, unsigned flags = 0);
    ~TextOArchive() override = default;

protected:
    friend class boost::archive::detail::interface_oarchive<TextOArchive>;
    friend class boost::archive::basic_text_oarchive<TextOArchive>;
    friend class boost::archive::save_access;

    template <class T>
    void save(T const& value)
    {
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
            saveScientific(double(value), std::numeric_limits<T>::max_digits10);
        } else if constexpr (detail::isArchiveNumber<T> && std::is_signed_v<T>) {
            saveInteger(static_cast<long long>(value));
        } else if constexpr (detail::isArchiveNumber<T>) {
            saveUnsigned(static_cast<unsigned long long>(value));
        } else {
            text_oarchive_impl<TextOArchive>::save(value);
        }
    }
    void save(boost::archive::version_type const& value) { saveUnsigned(static_cast<unsigned>(value)); }
    void save(boost::serialization::item_version_type const& value) { saveUnsigned(static_cast<unsigned>(value)); }

private:
    void saveScientific(double value, int precision);
    void saveInteger(long long value);
    void saveUnsigned(unsigned long long value);
    // Writes the delimiter the archive owes before a token, then the token's characters.
    void writeToken(char* text, char* end);
};

class TextIArchive : public boost::archive::text_iarchive_impl<TextIArchive> {
public:
    explicit TextIArchive(std::istream& stream, unsigned flags = 0);
    ~TextIArchive() override = default;

protected:
    friend class boost::archive::detail::interface_iarchive<TextIArchive>;
    friend class boost::archive::basic_text_iarchive<TextIArchive>;
    friend class boost::archive::load_access;

    template <class T>
    void load(T& value)
    {
        if constexpr (detail::isArchiveNumber<T>) {
            loadNumber(value);
        } else {
            text_iarchive_impl<TextIArchive>::load(value);
        }
    }
    void load(boost::archive::version_type& value)
    {
        unsigned read = 0;
        loadNumber(read);
        value = boost::archive::version_type(read);
    }
    void load(boost::serialization::item_version_type& value)
    {
        unsigned read = 0;
        loadNumber(read);
        value = boost::serialization::item_version_type(read);
    }
    // As Boost's (length, one blank, the bytes), but bounded by the bytes present: Boost sizes the
    // text to the claimed length first, the archive's own signature included.
    void load(std::string& value);

private:
    // Each as `stream >> value` would read it; throws Boost's input stream error where that fails.
    void loadNumber(float& value);
    void loadNumber(double& value);
    void loadNumber(short& value);
    void loadNumber(unsigned short& value);
    void loadNumber(int& value);
    void loadNumber(unsigned& value);
    void loadNumber(long& value);
    void loadNumber(unsigned long& value);
    void loadNumber(long long& value);
    void loadNumber(unsigned long long& value);

    // Characters of the token being read, kept for their memory.
    std::string token;
};

} // namespace wn::utils

BOOST_SERIALIZATION_REGISTER_ARCHIVE(wn::utils::TextOArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(wn::utils::TextIArchive)
