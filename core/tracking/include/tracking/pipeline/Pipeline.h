// The loop of one tracking run: from the start frame toward the end frame one step at a time, each
// step following the features into the next frame, solving its pose, reporting it to the client,
// rendering the geometry there, measuring the frame and preparing the features for the next step.
#pragma once

#include <memory>

#include "ot/tracking/ExecutorClient.h"
#include "tracking/FrameRange.h"
#include "tracking/corner_trackers/CornerTrackerI.h"
#include "tracking/features/FeatureSettings.h"
#include "tracking/features/Storage.h"
#include "tracking/pipeline/GeoProcessor.h"
#include "tracking/pipeline/SolutionCalculator.h"

namespace tracking::pipeline {

// Tracks every frame strictly between range.from (whose pose the client knows) and range.to; with
// targetIsKeyframe the end frame's known pose also seeds features. True when all were tracked, false
// when the client asked to stop. Everything the client, the trackers or the solvers throw passes
// through; frames reported before stay reported.
bool doTracking(tracking::detail::FrameRange const& range, ot::tracking::ExecutorClient& client,
                std::shared_ptr<corners::CornerTrackerI> const& tracker,
                std::shared_ptr<features::OneViewStorage> const& storage,
                std::shared_ptr<GeoProcessor> const& geoProcessor, SolutionCalculator const& calculator,
                bool targetIsKeyframe, features::FeatureSettings const& settings);

} // namespace tracking::pipeline
