// Files that other processes read at any time: each is written under a name of its own beside its final
// name and renamed to it once whole, so a reader opens the old file or the new one, never part of one,
// and needs no lock. A writer holds an advisory lock (flock) on its part for as long as it writes, so
// what a killed writer left can be told from what a live one is writing, without any lock file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace wn::utils {

// Published files are read by everyone and changed by their owner alone (the process's umask may take
// more away).
constexpr mode_t PUBLISHED_FILE_MODE = 0644;

// One file being written: "<file>.<16 hex digits>.part", created new with PUBLISHED_FILE_MODE and held
// under the lock from before anything else can find it until it is published or given up. A writer given
// the part's path may open it again, truncate it and close it: the lock belongs to the part's own
// descriptor and stays. Errors are std::system_error with the system's reason.
class PartFile {
public:
    explicit PartFile(std::filesystem::path file);
    PartFile(PartFile const&) = delete;
    PartFile& operator=(PartFile const&) = delete;
    // Removes the part unless it was published.
    ~PartFile();

    std::filesystem::path const& path() const { return part; }

    // Appends the bytes.
    void write(std::string_view bytes);
    // Renames the part to the file, replacing the file there at once; the lock goes after the rename.
    // On failure the destructor removes the part.
    void publish();

private:
    std::filesystem::path file;
    std::filesystem::path part;
    int descriptor = -1;
    bool published = false;
};

// The file a part is written for ("<file>" of "<file>.<16 hex digits>.part"); empty for a name that is
// no part's.
std::string publishedNameOfPart(std::string const& name);

// Removes the parts in `folder` whose writer is gone (no process holds them) and whose file's name
// `isOurs` accepts, and the ".lock" files that earlier writers left beside such parts ("<part>.lock"),
// unless a process of such a writer still holds one. A part that a live writer holds stays, whichever
// process it is. Failures are ignored: what cannot be removed stays for a later call.
void removeAbandonedParts(std::filesystem::path const& folder, std::function<bool(std::string const&)> const& isOurs);

} // namespace wn::utils
