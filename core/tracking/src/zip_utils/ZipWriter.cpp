// Writing in-memory entries into a ZIP archive through minizip. Entries are deflated here by zlib,
// in independent chunks (see detail/DeflateChunks.h), and handed to minizip as they are to be stored.
#include "zip_utils/ZipWriter.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <minizip/zip.h>

#include "logging/Logging.h"
#include "zip_utils/detail/StdioFunctions.h"
#include "zip_utils/detail/DeflateChunks.h"

namespace zip_utils {
namespace {

// 1980-01-01 00:00:00 as an MS-DOS date and time.
constexpr uLong FIXED_DOS_DATE_TIME = ((0u << 9 | 1u << 5 | 1u) << 16) | 0u;
// The longest entry name the format can store.
constexpr std::size_t MAX_NAME_LENGTH = 0xffff;
// Bytes handed to minizip per call (its counts are 32-bit).
constexpr std::size_t WRITE_CHUNK = std::size_t(1) << 30;
// Entries of this size or more need the 64-bit extension.
constexpr std::size_t ZIP64_THRESHOLD = 0xffffffffu;

zipFile asZip(void* archive)
{
    return static_cast<zipFile>(archive);
}

} // namespace

ZipWriter::ZipWriter(boost::filesystem::path const& path, std::int32_t compressionLevel)
    : ZipArchiver(path, WRITE), level(compressionLevel)
{
    boost::system::error_code error;
    const boost::filesystem::path parent = path.has_parent_path() ? path.parent_path() : ".";
    if (!boost::filesystem::is_directory(parent, error))
        WN_LOG_WARN << "directory check failed for " << parent;
    if (boost::filesystem::exists(path, error) && !boost::filesystem::is_regular_file(path, error))
        WN_LOG_WARN << "file check failed for " << path;
    if (!file)
        return;
    zlib_filefunc64_def functions = detail::stdioFunctions();
    archive = zipOpen2_64(file, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!archive)
        closeFile();
}

ZipWriter::~ZipWriter()
{
    finish();
}

bool ZipWriter::writeEntry(std::string const& name, void const* bytes, std::size_t size)
{
    if (!archive || name.size() > MAX_NAME_LENGTH || name.find('\0') != std::string::npos || (size > 0 && !bytes))
        return false;
    const std::optional<detail::DeflatedChunks> deflated = detail::deflateInChunks(bytes, size, level);
    if (!deflated)
        return false;
    const std::uint32_t crc = detail::crc32Of(bytes, size);
    // The same field in the local and the central record, so that readers of either find it.
    const std::vector<std::uint8_t> field = detail::chunkIndexField(deflated->index);
    const auto fieldSize = static_cast<uInt>(field.size());
    zip_fileinfo info{};
    info.dosDate = FIXED_DOS_DATE_TIME;
    const int zip64 = size >= ZIP64_THRESHOLD || deflated->stored.size() >= ZIP64_THRESHOLD ? 1 : 0;
    if (zipOpenNewFileInZip2_64(asZip(archive), name.c_str(), &info, field.data(), fieldSize, field.data(), fieldSize,
                                nullptr, Z_DEFLATED, level, 1, zip64) != ZIP_OK)
        return false;
    bool written = true;
    auto const* next = reinterpret_cast<char const*>(deflated->stored.data());
    for (std::size_t left = deflated->stored.size(); written && left > 0;) {
        const std::size_t chunk = std::min(left, WRITE_CHUNK);
        written = zipWriteInFileInZip(asZip(archive), next, static_cast<unsigned>(chunk)) == ZIP_OK;
        next += chunk;
        left -= chunk;
    }
    const bool closed = zipCloseFileInZipRaw64(asZip(archive), size, crc) == ZIP_OK;
    return written && closed;
}

bool ZipWriter::finish()
{
    if (!archive)
        return false;
    const bool completed = zipClose(asZip(archive), nullptr) == ZIP_OK;
    archive = nullptr;
    return closeFile() && completed;
}

} // namespace zip_utils
