// A second process for the face tests.
//   load-limited <version> <folder> <bytes>   loads the version from the face-data folder with no file it
//                                             writes allowed past <bytes>, as on a full disk: a write past
//                                             the limit fails. Exits 0 when the load succeeds, 2 when it
//                                             throws (the error on standard error), 3 when the limit
//                                             cannot be set
#include "mw/FaceModel.h"
#include "mw/FaceModelVersion.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "load-limited" && argc == 5) {
        // A write past the limit fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 3;
        }
        limit.rlim_cur = std::strtoull(argv[4], nullptr, 10);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 3;
        }
        try {
            mw::FaceModel::instance(mw::getFaceModelVersion(std::atoi(argv[2])).value(),
                                    wn::utils::NoProgressCallback(), argv[3]);
        } catch (std::exception const& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 2;
        }
        return 0;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 1;
}
