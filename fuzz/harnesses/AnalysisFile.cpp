// Analysis files as they arrive: the bytes are the whole file (a ZIP archive around the header and
// the frame entries). A file whose header reads gives each frame of its range, both directions,
// either as features or as one of the reader's documented errors.
#include "FuzzSupport.h"

#include "wn/precalc/Exceptions.h"
#include "wn/precalc/Loader.h"

#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = fuzz::writeTempFile(fuzz::textOf(data, size), "analysis.zip");
    const wn::precalc::Loader loader(path);
    wn::precalc::PrecalcInfo info;
    try {
        info = loader.loadInfo();
    } catch (const wn::precalc::PrecalcLoadingException&) {
        return 0;
    }
    // A handful of frames from each end is enough to reach every entry a small file can hold.
    std::set<std::int64_t> frames;
    for (std::int64_t step = 0; step < 4; ++step) {
        frames.insert(std::int64_t{info.firstFrame} + step);
        frames.insert(std::int64_t{info.lastFrame} - step);
    }
    for (const std::int64_t frame : frames) {
        for (const bool forward : {true, false}) {
            try {
                loader.load(static_cast<double>(frame), forward);
            } catch (const wn::precalc::PrecalcLoadingException&) {
            }
        }
    }
    return 0;
}
