#include "OutputFiles.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace box_tracking {
namespace {

// Where an output's bytes end up.
struct Destination {
    std::filesystem::path file; // the output, a link followed
    bool inPlace = false; // not a regular file: written where it is

    std::string written() const { return inPlace ? file.string() : file.string() + ".partial"; }
};

Destination destinationOf(std::string const& path)
{
    Destination destination{path};
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error)
            destination.file = target;
    }
    const std::filesystem::file_status status = std::filesystem::status(destination.file, error);
    destination.inPlace = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    return destination;
}

[[noreturn]] void cannotWrite(std::string const& path, int error)
{
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

// Appending leaves an existing file as it is; a folder or a missing parent fails here.
void tryAppending(std::string const& path, std::string const& named)
{
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr)
        cannotWrite(named, errno);
    std::fclose(file);
    if (!existed)
        std::filesystem::remove(path, ignored);
}

void writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw std::system_error(errno, std::generic_category());
        bytes.remove_prefix(std::size_t(written));
    }
}

// Flushes a partial file to the disk before it is renamed, so that the rename never shows a file whose
// bytes are not there yet.
void syncFile(std::string const& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category());
    const int synced = ::fsync(descriptor);
    const int error = errno;
    ::close(descriptor);
    if (synced != 0)
        throw std::system_error(error, std::generic_category());
}

// The partial file takes the place of the output, with the output's permissions when there was one.
void rename(Destination const& destination)
{
    if (destination.inPlace)
        return;
    syncFile(destination.written());
    struct stat previous {};
    if (::stat(destination.file.c_str(), &previous) == 0 &&
        ::chmod(destination.written().c_str(), previous.st_mode & 07777) != 0)
        throw std::system_error(errno, std::generic_category());
    if (std::rename(destination.written().c_str(), destination.file.c_str()) != 0)
        throw std::system_error(errno, std::generic_category());
}

// The current run's partial files, for the signal handler: set before it is installed, cleared after it
// is taken down.
std::vector<std::string> runPartials;
constexpr std::array<int, 3> ENDING_SIGNALS{SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, ENDING_SIGNALS.size()> previousActions;

extern "C" void removePartialsAndEnd(int signal)
{
    for (std::string const& partial : runPartials)
        ::unlink(partial.c_str());
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void checkWritable(std::vector<std::string> const& paths)
{
    for (std::string const& path : paths) {
        tryAppending(path, path);
        const Destination destination = destinationOf(path);
        if (!destination.inPlace)
            tryAppending(destination.written(), path);
    }
}

std::string partialPath(std::string const& path)
{
    return destinationOf(path).written();
}

void writeWhole(std::string const& path, std::string_view bytes)
{
    const Destination destination = destinationOf(path);
    const std::string written = destination.written();
    const int descriptor = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        cannotWrite(path, errno);
    try {
        writeAll(descriptor, bytes);
    } catch (std::system_error const& e) {
        ::close(descriptor);
        if (!destination.inPlace)
            ::unlink(written.c_str());
        cannotWrite(path, e.code().value());
    }
    if (::close(descriptor) != 0) {
        const int error = errno;
        if (!destination.inPlace)
            ::unlink(written.c_str());
        cannotWrite(path, error);
    }
    replaceWithPartial(path);
}

void replaceWithPartial(std::string const& path)
{
    const Destination destination = destinationOf(path);
    try {
        rename(destination);
    } catch (std::system_error const& e) {
        ::unlink(destination.written().c_str());
        cannotWrite(path, e.code().value());
    }
}

PartialFiles::PartialFiles(std::vector<std::string> const& outputs)
{
    for (std::string const& output : outputs) {
        const Destination destination = destinationOf(output);
        if (!destination.inPlace)
            runPartials.push_back(destination.written());
    }
    struct sigaction action {};
    action.sa_handler = removePartialsAndEnd;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i) {
        sigaction(ENDING_SIGNALS[i], nullptr, &previousActions[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (previousActions[i].sa_handler != SIG_IGN)
            sigaction(ENDING_SIGNALS[i], &action, nullptr);
    }
}

PartialFiles::~PartialFiles()
{
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i)
        sigaction(ENDING_SIGNALS[i], &previousActions[i], nullptr);
    for (std::string const& partial : runPartials)
        ::unlink(partial.c_str());
    runPartials.clear();
}

InMemoryFile::InMemoryFile(std::string const& name) : descriptor(::memfd_create(name.c_str(), MFD_CLOEXEC))
{
    if (descriptor < 0)
        throw std::runtime_error("cannot make an in-memory file for " + name + ": " + std::strerror(errno));
    filePath = "/proc/self/fd/" + std::to_string(descriptor);
}

InMemoryFile::~InMemoryFile()
{
    ::close(descriptor);
}

std::string InMemoryFile::bytes() const
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throw std::runtime_error("cannot read " + filePath + ": " + std::strerror(errno));
    std::string bytes(std::size_t(status.st_size), '\0');
    std::size_t read = 0;
    while (read < bytes.size()) {
        const ssize_t got = ::pread(descriptor, bytes.data() + read, bytes.size() - read, off_t(read));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("cannot read " + filePath + ": " +
                                     (got < 0 ? std::strerror(errno) : "it ended early"));
        read += std::size_t(got);
    }
    return bytes;
}

} // namespace box_tracking
