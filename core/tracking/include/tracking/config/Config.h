// The machinery of a tracking run that depends on its inputs: the corner tracker over the frames or
// over an analysis file, and the feature storage.
#pragma once

#include <cstdint>
#include <memory>

#include "tracking/FrameRange.h"
#include "tracking/ImageProviderI.h"
#include "tracking/Mask2DInputI.h"
#include "tracking/corner_trackers/CornerTrackerI.h"
#include "tracking/features/FeatureSettings.h"
#include "tracking/features/Storage.h"
#include "tracking/solving/SolverChoice.h"
#include "wn/math/AABBox.h"
#include "wn/precalc/Loader.h"

namespace tracking::config {

// Over the image provider when one is given, otherwise over the analysis file (whose frame size must
// be the box's), behind the 2-D mask filter of `maskInput`. The inputs are not owned and must outlive
// the tracker. tracking::ExecutionException when the analysis file cannot be read or is of another
// frame size.
std::shared_ptr<corners::CornerTrackerI> createCornerTracker(Mask2DInputI& maskInput, wn::precalc::Loader* loader,
                                                             ImageProviderI* imageProvider,
                                                             wn::math::AABBoxI const& imageBox,
                                                             tracking::detail::FrameRange range,
                                                             solving::SolverType type, bool targetIsKeyframe);

// A storage that keeps every frame of the range (keepAll), or the range's ends and the last two frames.
std::shared_ptr<features::Storage> createFeatureStorage(std::uint64_t viewCount, tracking::detail::FrameRange range,
                                                        bool keepAll);

// The feature filters of a run on frames of the box's size: the worst 1 % of the flow dropped before a
// solve, features farther than 3.5 inlier thresholds from the solved pose dropped after it.
features::FeatureSettings createFeatureSettings(wn::math::AABBoxI const& imageBox);

} // namespace tracking::config
