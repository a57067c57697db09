// A thin layer over minizip for the analysis file: archives on a C stdio file whose entries are
// read into memory and written from memory in one chunk. Nothing here throws: failures show as a
// false archive, an empty buffer or a false result, and failures to open are logged.
#pragma once

#include <cstdio>

#include <boost/filesystem/path.hpp>

namespace zip_utils {

class ZipArchiver {
public:
    enum ZIP_MODE { READ = 0, WRITE = 1 };

    virtual ~ZipArchiver();
    ZipArchiver(ZipArchiver const&) = delete;
    ZipArchiver& operator=(ZipArchiver const&) = delete;

    // True while the archive is open.
    explicit operator bool() const { return archive != nullptr; }

protected:
    // Opens the file, "rb" for READ and "wb" for WRITE; a file that cannot be opened is logged and
    // leaves the archiver false.
    ZipArchiver(boost::filesystem::path const& path, ZIP_MODE mode);

    // Closes the file; false when buffered data could not be written.
    bool closeFile();

    std::FILE* file = nullptr;
    void* archive = nullptr; // the minizip handle over `file`, set by the derived class
};

} // namespace zip_utils
