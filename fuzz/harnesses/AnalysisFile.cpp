// Analysis files as they arrive: the bytes are the whole file (a ZIP archive around the header and
// the frame entries). A file whose header reads gives each frame of its range, both directions,
// either as features or as one of the reader's documented errors, and in bounded work: the stream is
// moved through the C library (a system call each time) only a few times per record and per read.
#include "FuzzSupport.h"

#include "wn/precalc/Exceptions.h"
#include "wn/precalc/Loader.h"
#include "zip_utils/detail/StdioFunctions.h"

#include <cstdint>
#include <set>

namespace {

// The header, then a handful of frames from each end, both directions: enough to reach every entry a
// small file can hold.
constexpr std::uint64_t MOST_LOADS = 1 + 2 * 8;

void loadFrames(const wn::precalc::Loader& loader)
{
    wn::precalc::PrecalcInfo info;
    try {
        info = loader.loadInfo();
    } catch (const wn::precalc::PrecalcLoadingException&) {
        return;
    }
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto path = fuzz::writeTempFile(fuzz::textOf(data, size), "analysis.zip");
    const std::uint64_t seeksBefore = zip_utils::detail::streamSeeks();
    loadFrames(wn::precalc::Loader(path));
    // minizip moves the stream a couple of times per central record it walks (46 bytes at least), once
    // per 16 KiB it reads and some hundred times to find the end records. One move per 4 bytes of the
    // file per load is ample for that, and still far below a move per empty extra field (4 bytes, and
    // a record may claim 64 KiB of them past the end).
    const std::uint64_t seeks = zip_utils::detail::streamSeeks() - seeksBefore;
    FUZZ_CHECK(seeks <= 256 + MOST_LOADS * (size / 4));
    return 0;
}
