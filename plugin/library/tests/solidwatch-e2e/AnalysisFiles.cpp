/*
 * Builds a minimal analysis archive for tests. The header's fields are appended as raw bytes after
 * an eight-byte opening. They are then stored through minizip as the archive's single deflated
 * "HEADER" entry.
 */
#include "AnalysisFiles.h"

#include <minizip/zip.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace e2e {
namespace {

template <class T>
void append(std::vector<unsigned char>& bytes, T value)
{
    unsigned char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value); // the format is little-endian, as this machine
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

} // namespace

void writeAnalysisHeaderOnly(const std::filesystem::path& path, std::uint64_t version, std::uint64_t width,
                             std::uint64_t height, std::int32_t first, std::int32_t last)
{
    // The eight opening bytes are followed by fields of 8, 8, 8, 4 and 4 bytes, with no padding
    // between them, so the header is 40 bytes in all.
    std::vector<unsigned char> header{'S', 'W', 'P', 'C', 0, 0, 0, 0};
    append(header, version);
    append(header, width);
    append(header, height);
    append(header, first);
    append(header, last);

    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!archive) {
        throw std::runtime_error("can't create " + path.string());
    }
    // The && chain stops at the first failing step and skips the ones after it.
    const bool written =
        zipOpenNewFileInZip64(archive, "HEADER", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) == ZIP_OK &&
        zipWriteInFileInZip(archive, header.data(), static_cast<unsigned>(header.size())) == ZIP_OK &&
        zipCloseFileInZip(archive) == ZIP_OK;
    // zipClose runs even when an entry step failed, so the archive handle is closed before either
    // throw.
    if (zipClose(archive, nullptr) != ZIP_OK || !written) {
        throw std::runtime_error("can't write " + path.string());
    }
}

} // namespace e2e
