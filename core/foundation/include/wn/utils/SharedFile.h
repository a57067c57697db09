// A file shared between processes, guarded by shared (reader) and exclusive (writer) record locks
// on a companion file named after it with ".lock" appended. The locks are per process: they do not
// exclude threads of the same process from each other.
#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/interprocess/sync/file_lock.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <boost/interprocess/sync/sharable_lock.hpp>

#include <fstream>
#include <string>

namespace wn::utils {

class SharedFile {
public:
    // Read and write for everyone: files that several users' processes may share.
    static constexpr boost::filesystem::perms EVERYONE = boost::filesystem::perms(0666);
    // Read and write for the owner alone: files that hold an address or a secret.
    static constexpr boost::filesystem::perms OWNER_ONLY = boost::filesystem::perms(0600);

    // Creates both files when missing and sets their permission bits to `mode` (replacing the old
    // ones, so a looser file is tightened), then opens the lock file.
    explicit SharedFile(boost::filesystem::path path, boost::filesystem::perms mode = EVERYONE);
    SharedFile(SharedFile const&) = delete;
    SharedFile& operator=(SharedFile const&) = delete;

    // Either file could not be prepared, or the lock file could not be opened; check before locking.
    bool failed() const { return hasFailed; }
    boost::filesystem::path const& filePath() const { return path; }
    boost::filesystem::path const& lockFilePath() const { return lockPath; }

    // Holds the shared lock for its life. Must not outlive its SharedFile.
    class SharableLock {
    public:
        explicit SharableLock(SharedFile& file);
        SharableLock(SharableLock const&) = delete;
        SharableLock& operator=(SharableLock const&) = delete;
        ~SharableLock();
        // The whole content of the file.
        bool readAll(std::string& out) const;
        // The file opened for binary reading; on a failed open or any later call, a failed stream.
        std::istream& binaryStream();

    private:
        boost::filesystem::path path;
        boost::interprocess::sharable_lock<boost::interprocess::file_lock> lock;
        std::ifstream stream;
        bool opened = false;
    };

    // Holds the exclusive lock for its life. Must not outlive its SharedFile.
    class ExclusiveLock {
    public:
        explicit ExclusiveLock(SharedFile& file);
        ExclusiveLock(ExclusiveLock const&) = delete;
        ExclusiveLock& operator=(ExclusiveLock const&) = delete;
        ~ExclusiveLock();
        // Replaces the content of the file.
        bool rewriteAll(std::string const& text);
        // The file opened for binary writing (truncated); on a failed open or any later call, a
        // failed stream.
        std::ostream& binaryStream();

    private:
        boost::filesystem::path path;
        boost::interprocess::scoped_lock<boost::interprocess::file_lock> lock;
        std::ofstream stream;
        bool opened = false;
    };

private:
    boost::filesystem::path path;
    boost::filesystem::path lockPath;
    bool hasFailed = false;
    boost::interprocess::file_lock fileLock;
};

// Whole-file helpers: false when the file cannot be opened (`out` then untouched) or written, up to its
// closing.
bool readFile(boost::filesystem::path const& path, std::string& out);
bool writeToFile(boost::filesystem::path const& path, std::string const& text);

} // namespace wn::utils
