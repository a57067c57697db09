// Makes every file of the process stop growing at a size, as a full disk would: writes beyond it fail
// (the signal that would end the process is ignored meanwhile). Both are restored at the end.
#pragma once

#include <csignal>
#include <cstdint>

#include <sys/resource.h>

namespace precalctest {

class FullDisk {
public:
    explicit FullDisk(std::uint64_t bytesPerFile)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = static_cast<rlim_t>(bytesPerFile);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FullDisk(FullDisk const&) = delete;
    FullDisk& operator=(FullDisk const&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace precalctest
