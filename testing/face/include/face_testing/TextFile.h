// Writes test input files byte for byte.
#pragma once

#include <filesystem>
#include <string_view>

namespace face_testing {

// Writes the bytes as they are (no line-ending translation) and returns the path; throws on failure.
std::filesystem::path writeTextFile(std::filesystem::path const& path, std::string_view text);

} // namespace face_testing
