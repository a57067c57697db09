// The example's output files. Each is tried before any work, so that a long run does not end in a file
// it cannot write, and each is written whole under a temporary name beside it, "<name>.partial", and
// then renamed over it, so that an interrupted run leaves the previous file, or none, never half of
// one. An output that names something other than a regular file (a device, a pipe) is written where it
// is: renaming would replace the device itself. A link is followed to the file it names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace box_tracking {

// Opens each output, and the partial file it is written through, for writing without changing what
// the output holds (files that did not exist are removed again). Throws std::runtime_error naming the
// first output that cannot be written and the system's reason.
void checkWritable(std::vector<std::string> const& paths);

// Where the output's bytes go until they are whole: its partial file, or the output itself when it is
// written where it is.
std::string partialPath(std::string const& path);

// Writes the bytes to the output's partial file and renames it over the output. Throws
// std::runtime_error naming the output and the system's reason; the partial file is removed then.
void writeWhole(std::string const& path, std::string_view bytes);

// Renames the output's partial file, written whole by another writer, over the output.
void replaceWithPartial(std::string const& path);

// The partial files of a run's outputs, removed when the run ends before they were renamed: by an
// exception, or by SIGINT, SIGTERM or SIGHUP, which then end the program as they would have. One run at
// a time.
class PartialFiles {
public:
    explicit PartialFiles(std::vector<std::string> const& outputs);
    PartialFiles(PartialFiles const&) = delete;
    PartialFiles& operator=(PartialFiles const&) = delete;
    ~PartialFiles();
};

// A file in memory with a path, for a writer that takes a path: what it wrote is read back whole.
class InMemoryFile {
public:
    // `name` shows in the process's list of open files.
    explicit InMemoryFile(std::string const& name);
    InMemoryFile(InMemoryFile const&) = delete;
    InMemoryFile& operator=(InMemoryFile const&) = delete;
    ~InMemoryFile();

    std::string const& path() const { return filePath; }
    std::string bytes() const;

private:
    int descriptor;
    std::string filePath;
};

} // namespace box_tracking
