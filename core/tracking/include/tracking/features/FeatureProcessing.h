// Keeping the feature population of a tracking run alive from frame to frame: detection of new
// corners on the object, following and thinning before a frame is solved, filtering and detection
// after it. The functions keep no state; everything they change lives in the storage.
#pragma once

#include <cstddef>

#include <glm/mat4x4.hpp>

#include "tracking/FrameRange.h"
#include "tracking/corner_trackers/CornerTrackerI.h"
#include "tracking/features/FeatureSettings.h"
#include "tracking/features/Storage.h"
#include "tracking/pipeline/GeoProcessor.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/math/AABBox.h"

namespace tracking::features {

// Thinning before a frame is solved keeps at least this many features of a frame type once it acts,
inline constexpr std::size_t MIN_FEATURES_AFTER_THINNING = 500;
// and acts only above this many.
inline constexpr std::size_t MAX_FEATURES_AFTER_THINNING = 1000;

// Detects corners at `frame` inside the object's box and mask (clear of its outline when the settings
// ask), away from the features held there, and adds those that lie on a face of the object that is
// not ignored, as new tracks.
void detectFeatures(corners::CornerTrackerI& tracker, OneViewStorage& storage,
                    pipeline::ProcessedGeo const& processedGeo, frame_t frame, FeatureSettings const& settings);

// Follows the enabled features from `previousFrame` into `currentFrame` (those born at the range's
// last frame straight from there, predicted by `prediction`, only when `lastFrameGeo` is given and
// `lastFrameBox` is given and not empty), filters them by flow quality and thins each frame type.
// `geo` is the scene geometry; the prediction maps model coordinates of `lastFrameGeo` to homogeneous
// pixels of the current frame, and only features on `previousVisibleFaces` are predicted.
void processFeaturesBeforeSolution(OneViewStorage& storage, corners::CornerTrackerI& tracker, wn::geo::Geo const& geo,
                                   wn::math::AABBoxI const& previousBox, wn::geo::Geo const* lastFrameGeo,
                                   std::optional<wn::math::AABBoxI> const& lastFrameBox,
                                   wn::geo::FaceIdSet const& previousVisibleFaces, frame_t previousFrame,
                                   frame_t currentFrame, frame_t lastFrame, FeatureSettings const& settings,
                                   glm::mat4 const& prediction);

// Switches off the features at `frame` that reproject too far (when the settings ask), lie off the
// object or on hidden faces, then detects new ones. `matrix` maps model coordinates of the solved
// pose to homogeneous pixels.
void processFeaturesAfterSolution(OneViewStorage& storage, corners::CornerTrackerI& tracker, wn::geo::Geo const& geo,
                                  pipeline::ProcessedGeo const& processedGeo, frame_t frame,
                                  FeatureSettings const& settings, glm::mat4 const& matrix);

} // namespace tracking::features
