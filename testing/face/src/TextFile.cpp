// Test input files.
#include "face_testing/TextFile.h"

#include <fstream>
#include <stdexcept>

namespace face_testing {

std::filesystem::path writeTextFile(std::filesystem::path const& path, std::string_view text)
{
    // Binary mode stops newline translation, and trunc replaces any old content.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    // Checked after close, so a failed flush also throws.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

} // namespace face_testing
