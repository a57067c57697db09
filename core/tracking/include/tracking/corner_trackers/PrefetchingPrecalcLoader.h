// The frames of an analysis file for one tracking run, read one frame ahead of the run on the
// default pool. The last lists handed out are kept, so asking for a frame twice reads it once.
#pragma once

#include <optional>

#include "threading/PoolTask.h"
#include "tracking/FrameRange.h"
#include "tracking/corner_trackers/PrecalcPacking.h"
#include "wn/precalc/Loader.h"

namespace tracking::corners::detail {

class PrefetchingPrecalcLoader {
public:
    // The reader is not owned and must outlive the loader. Starts reading the frame after `from`.
    PrefetchingPrecalcLoader(wn::precalc::Loader& reader, tracking::detail::FrameRange range);
    // Waits for a read ahead that is running.
    ~PrefetchingPrecalcLoader() = default;
    PrefetchingPrecalcLoader(PrefetchingPrecalcLoader const&) = delete;
    PrefetchingPrecalcLoader& operator=(PrefetchingPrecalcLoader const&) = delete;

    // Both lists of the frame, valid until the next call. tracking::ExecutionException "Analysis file for frame k can't be
    // loaded.\nWith error: ..." when the file cannot give them; a failed read ahead is raised by the call
    // that asks for its frame, and nothing is read ahead after it.
    FeatureInfoLists const& loadFeatures(frame_t frame);

private:
    void prefetchNextFrame();
    // Reads the frame into `lists`, whose memory is reused.
    FeatureInfoLists loadFeaturesFromPrecalc(frame_t frame, FeatureInfoLists lists = {});

    // Shared with other trackers and the caller; the reader itself makes their reads take turns.
    wn::precalc::Loader& reader;
    tracking::detail::FrameRange range;
    threading::PoolTask<FeatureInfoLists> prefetched;
    frame_t nextFrame;
    std::optional<FeatureInfoLists> cached;
    frame_t cachedFrame = 0;
    // Lists handed out before, kept for their memory: large lists read into fresh memory every frame
    // would cost more in page faults than in reading.
    FeatureInfoLists spare;
};

} // namespace tracking::corners::detail
