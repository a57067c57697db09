// Text-file helpers of the face-data readers.
#include "TextFiles.h"

#include <cerrno>
#include <cstdlib>
#include <locale.h>

namespace mw::text {

namespace {

// The "C" locale, made once and kept for the life of the process.
locale_t classicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Runs the C conversion the way the std::sto* functions do: no digits or ERANGE mean no value.
template <class Convert>
auto convert(std::string const& field, Convert convertFrom) -> std::optional<decltype(convertFrom("", nullptr))>
{
    char const* start = field.c_str();
    char* end = nullptr;
    const int savedErrno = errno;
    errno = 0;
    const auto value = convertFrom(start, &end);
    const bool outOfRange = errno == ERANGE;
    errno = savedErrno;
    if (end == start || outOfRange) {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool openTextFile(std::filesystem::path const& path, std::ifstream& stream)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return false;
    }
    stream.open(path);
    return stream.is_open();
}

std::optional<std::vector<std::string>> splitAtCommas(std::string const& line, std::size_t maxFields)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (fields.size() < maxFields) {
        const auto comma = line.find(',', start);
        if (comma == std::string::npos) {
            fields.emplace_back(line, start);
            return fields;
        }
        fields.emplace_back(line, start, comma - start);
        start = comma + 1;
    }
    return std::nullopt;
}

std::optional<unsigned long> parseUnsigned(std::string const& field)
{
    return convert(field, [](char const* start, char** end) { return strtoul_l(start, end, 10, classicLocale()); });
}

std::optional<float> parseFloat(std::string const& field)
{
    return convert(field, [](char const* start, char** end) { return strtof_l(start, end, classicLocale()); });
}

std::string quoted(std::filesystem::path const& path)
{
    return '"' + path.string() + '"';
}

} // namespace mw::text
