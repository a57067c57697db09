// A second process for the tests.
//   log                        writes a DEBUG, a VERB and an ERROR record and exits
//   save <name> <value> <n>    saves n times a large settings map whose every value is <value>
//   draw <n>...                prints rnd(n) for each n in turn, one per line, from a fresh generator
//   folder                     changes to the root folder, then prints the library's folder
//   write <file> <text>        writes the text into a part of the file and prints the part's path; when
//                              its standard input ends, publishes the file
//   record-lock <file>         takes a record lock on the whole file, as earlier writers held their lock
//                              files, prints "locked" and keeps it until its standard input ends
#include "logging/Logging.h"
#include "wn/math/Random.h"
#include "wn/utils/Paths.h"
#include "wn/utils/PublishedFile.h"
#include "wn/utils/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Blocks until the test closes the pipe to the standard input (or kills this process).
void waitForEndOfInput()
{
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "log") {
        WN_LOG_DEBUG << "debug record";
        WN_LOG_VERB << "verbose record";
        WN_LOG_ERROR << "error record";
        return 0;
    }
    if (mode == "save" && argc == 5) {
        wn::utils::SettingsMap values;
        for (int i = 0; i < 2000; ++i) {
            values["key" + std::to_string(i)] = argv[3];
        }
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            if (!wn::utils::saveSettings(argv[2], values)) {
                return 2;
            }
        }
        return 0;
    }
    if (mode == "draw") {
        for (int i = 2; i < argc; ++i) {
            std::printf("%d\n", wn::math::rnd(std::atoi(argv[i])));
        }
        return 0;
    }
    if (mode == "folder") {
        if (chdir("/") != 0) {
            return 2;
        }
        std::printf("%s\n", wn::utils::getCurrentModuleDirPath().c_str());
        return 0;
    }
    if (mode == "write" && argc == 4) {
        wn::utils::PartFile part(argv[2]);
        part.write(argv[3]);
        std::printf("%s\n", part.path().c_str());
        std::fflush(stdout);
        waitForEndOfInput();
        part.publish();
        return 0;
    }
    if (mode == "record-lock" && argc == 3) {
        const int descriptor = ::open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (descriptor < 0 || ::fcntl(descriptor, F_SETLK, &whole) != 0) {
            return 2;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        waitForEndOfInput();
        return 0;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 1;
}
