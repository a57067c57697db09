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

// The file an output names: a link followed.
std::string fileOf(std::string const& path)
{
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error)
            return target.string();
    }
    return path;
}

[[noreturn]] void cannotWrite(std::string const& path, int error)
{
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

[[noreturn]] void notARegularFile(std::string const& path)
{
    throw std::runtime_error("cannot write " + path + ": not a regular file (each output is replaced whole by a new file)");
}

// Appending leaves an existing file as it is; a folder or a missing parent fails here. A pipe without a
// reader fails at once instead of waiting for one, and any file that is not a regular one is refused.
void tryAppending(std::string const& path, std::string const& named)
{
    struct stat status {};
    const bool existed = ::stat(path.c_str(), &status) == 0;
    if (existed && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        notARegularFile(named);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == ENXIO)
        notARegularFile(named);
    if (descriptor < 0)
        cannotWrite(named, errno);
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    ::close(descriptor);
    if (!regular)
        notARegularFile(named);
    if (!existed)
        ::unlink(path.c_str());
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

// The partial file takes the place of the file, with the file's permissions when there was one.
void replace(std::string const& file, std::string const& partial)
{
    struct stat previous {};
    if (::stat(file.c_str(), &previous) == 0 && ::chmod(partial.c_str(), previous.st_mode & 07777) != 0)
        throw std::system_error(errno, std::generic_category());
    if (std::rename(partial.c_str(), file.c_str()) != 0)
        throw std::system_error(errno, std::generic_category());
}

// The current run's partial files, for the signal handler: set before it is installed, cleared while the
// signals are held or after the handler is taken down.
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

// Holds the ending signals for its life; one that comes meanwhile is handled when it ends.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : ENDING_SIGNALS)
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &previous);
    }
    HeldSignals(HeldSignals const&) = delete;
    HeldSignals& operator=(HeldSignals const&) = delete;
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

} // namespace

void checkWritable(std::vector<std::string> const& paths)
{
    for (std::string const& path : paths) {
        tryAppending(path, path);
        tryAppending(fileOf(path) + ".partial", path);
    }
}

OutputSet::OutputSet(std::vector<std::string> const& names)
{
    for (std::string const& name : names) {
        outputs.push_back({name, fileOf(name)});
        runPartials.push_back(outputs.back().partial());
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

OutputSet::~OutputSet()
{
    for (std::size_t i = 0; i < ENDING_SIGNALS.size(); ++i)
        sigaction(ENDING_SIGNALS[i], &previousActions[i], nullptr);
    for (std::string const& partial : runPartials)
        ::unlink(partial.c_str());
    runPartials.clear();
}

OutputSet::Output const& OutputSet::find(std::string const& output) const
{
    for (Output const& o : outputs)
        if (o.name == output)
            return o;
    throw std::logic_error("not an output of this run: " + output);
}

std::string OutputSet::partialPath(std::string const& output) const
{
    return find(output).partial();
}

void OutputSet::write(std::string const& output, std::string_view bytes)
{
    const std::string partial = find(output).partial();
    const int descriptor = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        cannotWrite(output, errno);
    try {
        writeAll(descriptor, bytes);
    } catch (std::system_error const& e) {
        ::close(descriptor);
        cannotWrite(output, e.code().value());
    }
    if (::close(descriptor) != 0)
        cannotWrite(output, errno);
}

void OutputSet::commit()
{
    for (Output const& output : outputs) {
        try {
            syncFile(output.partial());
        } catch (std::system_error const& e) {
            cannotWrite(output.name, e.code().value());
        }
    }
    const HeldSignals held;
    for (Output const& output : outputs) {
        try {
            replace(output.file, output.partial());
        } catch (std::system_error const& e) {
            cannotWrite(output.name, e.code().value());
        }
    }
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
            throw std::runtime_error("cannot read " + filePath + ": " + (got < 0 ? std::strerror(errno) : "it ended early"));
        read += std::size_t(got);
    }
    return bytes;
}

} // namespace box_tracking
