// Writing a ZIP archive one in-memory entry at a time, deflated at a fixed level in independent chunks
// that readers may inflate at once (see detail/DeflateChunks.h). Entries carry a fixed time (1980-01-01
// 00:00, the format's earliest), so equal contents give equal files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "zip_utils/ZipArchiver.h"

namespace zip_utils {

class ZipWriter : public ZipArchiver {
public:
    // Creates or truncates the file. A parent that is not a folder and a target that is not a regular
    // file are logged; a file that cannot be opened leaves the writer false.
    ZipWriter(boost::filesystem::path const& path, std::int32_t compressionLevel);
    // Completes the archive, quietly, unless `finish` did.
    ~ZipWriter() override;

    // Adds the bytes under the name; false when the writer is false or the entry could not be written.
    bool writeEntry(std::string const& name, void const* bytes, std::size_t size);

    // Writes the central directory and closes the file; true when all of the archive reached the file.
    // The writer is false afterwards.
    bool finish();

private:
    std::int32_t level;
};

} // namespace zip_utils
