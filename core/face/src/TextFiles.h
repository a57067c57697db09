// Reading the face-data text files: opening, comma-separated fields, and numbers read as std::stoul and
// std::stof read them in the classic locale, whatever the process locale.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mw::text {

// Opens a file for reading as text; false when it cannot be opened or is a folder.
bool openTextFile(std::filesystem::path const& path, std::ifstream& stream);

// The fields between commas; adjacent commas give empty fields and nothing is trimmed, so an empty line is
// one empty field. Nothing when the line holds more than `maxFields` fields: splitting stops there, so a
// long line of commas costs no more than the fields a reader can use.
std::optional<std::vector<std::string>> splitAtCommas(std::string const& line, std::size_t maxFields);

// Leading blanks skipped, characters after the number ignored; nothing where std::stoul (std::stof)
// would throw: no number at the start, or a value out of range.
std::optional<unsigned long> parseUnsigned(std::string const& field);
std::optional<float> parseFloat(std::string const& field);

// The path in double quotes, as log lines write it.
std::string quoted(std::filesystem::path const& path);

} // namespace mw::text
