// The archive file under a reader or writer.
#include "zip_utils/ZipArchiver.h"

#include "logging/Logging.h"

namespace zip_utils {

// A failed open leaves file null and only logs, so callers must check file.
ZipArchiver::ZipArchiver(boost::filesystem::path const& path, ZIP_MODE mode)
{
    file = std::fopen(path.c_str(), mode == WRITE ? "wb" : "rb");
    if (!file)
        WN_LOG_WARN << "failed to open file" << path << " mode " << static_cast<int>(mode);
}

ZipArchiver::~ZipArchiver()
{
    closeFile();
}

// Returns true when nothing is open. Nulling file makes a second call, such as the destructor's,
// do nothing. Success needs both a stream without errors and a successful close.
bool ZipArchiver::closeFile()
{
    if (!file)
        return true;
    const bool clean = std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return clean && closed;
}

} // namespace zip_utils
