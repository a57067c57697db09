// Files shared between processes under record locks of a companion file.
#include "wn/utils/SharedFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/interprocess/exceptions.hpp>

#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace wn::utils {

namespace {

// Creates the file empty when missing and gives it `mode`, replacing its old bits; true when it is a
// regular file afterwards. A new file never exists with wider bits than `mode`, even for a moment.
bool prepare(boost::filesystem::path const& path, boost::filesystem::perms mode)
{
    try {
        boost::system::error_code error;
        const auto status = boost::filesystem::status(path, error);
        if (error || !boost::filesystem::exists(status)) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
            if (fd >= 0) {
                ::close(fd);
            }
        }
        boost::filesystem::permissions(path, mode);
        return boost::filesystem::is_regular_file(path);
    } catch (boost::filesystem::filesystem_error const&) {
        return false;
    }
}

boost::interprocess::file_lock openLock(boost::filesystem::path const& lockPath, bool& failed)
{
    try {
        return boost::interprocess::file_lock(lockPath.string().c_str());
    } catch (boost::interprocess::interprocess_exception const&) {
        failed = true;
        return {};
    }
}

// Releasing is best effort: the lock goes with the descriptor anyway, and a destructor must not throw.
template <class Lock>
void releaseQuietly(Lock& lock) noexcept
{
    try {
        if (lock.owns()) {
            lock.unlock();
        }
    } catch (...) {}
}

} // namespace

SharedFile::SharedFile(boost::filesystem::path file, boost::filesystem::perms mode)
    : path(std::move(file)), lockPath(path.string() + ".lock")
{
    hasFailed = !(prepare(path, mode) && prepare(lockPath, mode));
    fileLock = openLock(lockPath, hasFailed);
}

SharedFile::SharableLock::SharableLock(SharedFile& file) : path(file.path), lock(file.fileLock) {}

SharedFile::SharableLock::~SharableLock()
{
    stream.close();
    releaseQuietly(lock);
}

bool SharedFile::SharableLock::readAll(std::string& out) const
{
    return readFile(path, out);
}

std::istream& SharedFile::SharableLock::binaryStream()
{
    if (opened) {
        stream.setstate(std::ios::failbit);
        return stream;
    }
    opened = true;
    stream.open(path.string(), std::ios::in | std::ios::binary);
    return stream;
}

SharedFile::ExclusiveLock::ExclusiveLock(SharedFile& file) : path(file.path), lock(file.fileLock) {}

SharedFile::ExclusiveLock::~ExclusiveLock()
{
    stream.close();
    releaseQuietly(lock);
}

bool SharedFile::ExclusiveLock::rewriteAll(std::string const& text)
{
    return writeToFile(path, text);
}

std::ostream& SharedFile::ExclusiveLock::binaryStream()
{
    if (opened) {
        stream.setstate(std::ios::failbit);
        return stream;
    }
    opened = true;
    stream.open(path.string(), std::ios::out | std::ios::binary | std::ios::trunc);
    return stream;
}

bool readFile(boost::filesystem::path const& path, std::string& out)
{
    std::ifstream in(path.string(), std::ios::in | std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    out = std::move(content).str();
    return true;
}

bool writeToFile(boost::filesystem::path const& path, std::string const& text)
{
    std::ofstream out(path.string(), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing writes what the stream still holds, and some file systems report a failed write (a quota)
    // only when the file is closed.
    out.close();
    return !out.fail();
}

} // namespace wn::utils
