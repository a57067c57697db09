// Analysis files as the core writes them: a zip archive whose "HEADER" entry starts with the format's
// magic and version.
#pragma once

#include <cstdint>
#include <filesystem>

namespace e2e {

// Writes a valid archive at `path` holding only a "HEADER" of that format version for a clip of that
// size and frames.
void writeAnalysisHeaderOnly(const std::filesystem::path& path, std::uint64_t version, std::uint64_t width,
                             std::uint64_t height, std::int32_t first, std::int32_t last);

} // namespace e2e
