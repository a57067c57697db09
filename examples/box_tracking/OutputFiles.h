// The example's output files, replaced as one set. Each is tried before any work, so that a long run does
// not end in a file it cannot write. During the run each is written whole under a temporary name beside
// it, "<name>.partial"; only once every one of them is whole are they renamed over the outputs, with the
// signals that end the program held meanwhile, so that a failed or interrupted run leaves the previous set
// as it was, and a finished one leaves the new set whole. An output is a regular file or a name not taken
// yet: a device, a pipe or a folder is refused, as it cannot be replaced whole. A link is followed to the
// file it names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace box_tracking {

// Opens each output, and the partial file it is written through, for writing without changing what the
// output holds (files that did not exist are removed again), without ever waiting: a pipe is refused
// before it is opened. Throws std::runtime_error naming the first output that cannot be written and the
// system's reason, or saying that it is not a regular file.
void checkWritable(std::vector<std::string> const& paths);

// The partial files of one run's outputs, which SIGINT, SIGTERM and SIGHUP remove before they end the
// program as they would have; whatever has not been committed is removed at the end too (an exception).
// One at a time.
class OutputSet {
public:
    explicit OutputSet(std::vector<std::string> const& outputs);
    OutputSet(OutputSet const&) = delete;
    OutputSet& operator=(OutputSet const&) = delete;
    ~OutputSet();

    // Where the output's bytes go until the set is committed, for a writer that takes a path.
    std::string partialPath(std::string const& output) const;

    // Writes the bytes to the output's partial file. Throws std::runtime_error naming the output and the
    // system's reason.
    void write(std::string const& output, std::string_view bytes);

    // Flushes every partial file to the disk and renames each over its output. Throws std::runtime_error
    // naming the first output that cannot be replaced and the system's reason.
    void commit();

private:
    struct Output {
        std::string name; // as the user gave it
        std::string file; // the file it names, a link followed
        std::string partial() const { return file + ".partial"; }
    };
    Output const& find(std::string const& output) const;

    std::vector<Output> outputs;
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
