// The corner tracker and the feature storage of a run.
#include "tracking/config/Config.h"

#include "cn/Inliers.h"
#include "tracking/Exceptions.h"
#include "tracking/corner_trackers/ImageBasedTracker.h"
#include "tracking/corner_trackers/Mask2dFilter.h"
#include "tracking/corner_trackers/PrecalcBasedTracker.h"
#include "tracking/features/ForgettingStorageData.h"
#include "tracking/features/FullStorageData.h"
#include "ui_strings/UiStrings.h"
#include "wn/precalc/Exceptions.h"

namespace tracking::config {
namespace {

// Frames between the range's ends a forgetting storage keeps: the frame a step starts from and the
// frame it solves.
constexpr std::uint64_t FORGETTING_DEPTH = 2;
constexpr float FLOW_QUALITY_QUANTILE = 0.01f;
constexpr float ERROR_THRESHOLD_FACTOR = 3.5f;

// Reads the analysis header first, so a missing, damaged or incomplete file fails here, before any
// tracker exists. The catch also takes the open-file and missing-data failures, because both
// derive from PrecalcLoadingException; each becomes an ExecutionException that carries the
// loader's text.
std::shared_ptr<corners::CornerTrackerI> analysisTracker(wn::precalc::Loader& loader, wn::math::AABBoxI const& imageBox,
                                                         tracking::detail::FrameRange range, solving::SolverType type,
                                                         bool targetIsKeyframe)
{
    wn::precalc::PrecalcInfo info;
    try {
        info = loader.loadInfo();
    } catch (wn::precalc::PrecalcLoadingException const& error) {
        throw ExecutionException(ui_strings::trackingPrecalcLoad(error.what()));
    }
    // The sizes are computed in 64 bits so that subtracting int corners cannot overflow. A box
    // with x0 = 10 and x1 = 5 gives width -5. That is tested before the unsigned casts, which
    // would otherwise turn it into a huge size, and the message then shows it as 0.
    const std::int64_t width = std::int64_t(imageBox.x1) - imageBox.x0;
    const std::int64_t height = std::int64_t(imageBox.y1) - imageBox.y0;
    if (width < 0 || height < 0 || info.width != std::uint64_t(width) || info.height != std::uint64_t(height)) {
        throw ExecutionException(ui_strings::trackingPrecalcFormatDoesntMatch(
            info.width, info.height, std::uint64_t(std::max<std::int64_t>(width, 0)),
            std::uint64_t(std::max<std::int64_t>(height, 0))));
    }
    // The last argument is true only for a keyframe target whose solver is not FACE.
    return std::make_shared<corners::PrecalcBasedTracker>(loader, range, targetIsKeyframe,
                                                          targetIsKeyframe && type != solving::SolverType::FACE);
}

} // namespace

// When both sources are given, the image provider wins over the analysis file. Either tracker is
// wrapped in a Mask2dFilter, so every tracker returned from here applies the mask input.
std::shared_ptr<corners::CornerTrackerI> createCornerTracker(Mask2DInputI& maskInput, wn::precalc::Loader* loader,
                                                             ImageProviderI* imageProvider,
                                                             wn::math::AABBoxI const& imageBox,
                                                             tracking::detail::FrameRange range,
                                                             solving::SolverType type, bool targetIsKeyframe)
{
    std::shared_ptr<corners::CornerTrackerI> tracker;
    if (imageProvider != nullptr) {
        const cv::Size frameSize(imageBox.x1 - imageBox.x0, imageBox.y1 - imageBox.y0);
        tracker = std::make_shared<corners::ImageBasedTracker>(*imageProvider, range, frameSize, targetIsKeyframe);
    } else if (loader != nullptr) {
        tracker = analysisTracker(*loader, imageBox, range, type, targetIsKeyframe);
    } else {
        throw std::invalid_argument("createCornerTracker: neither an analysis file nor an image provider");
    }
    return std::make_shared<corners::Mask2dFilter>(maskInput, std::move(tracker));
}

// With keepAll, every frame's features are kept. Otherwise the storage keeps only FORGETTING_DEPTH
// frames besides the range's ends.
std::shared_ptr<features::Storage> createFeatureStorage(std::uint64_t viewCount, tracking::detail::FrameRange range,
                                                        bool keepAll)
{
    std::unique_ptr<features::StorageDataI> data;
    if (keepAll) {
        data = std::make_unique<features::FullStorageData>(viewCount, range);
    } else {
        data = std::make_unique<features::ForgettingStorageData>(viewCount, range, FORGETTING_DEPTH);
    }
    return std::make_shared<features::Storage>(std::move(data));
}

// The error threshold grows with the frame size through computeMaxPnPErr. If that gives 2 pixels,
// the threshold is 3.5 × 2 = 7.
features::FeatureSettings createFeatureSettings(wn::math::AABBoxI const& imageBox)
{
    const float maxError = cn::computeMaxPnPErr(static_cast<std::size_t>(imageBox.x1 - imageBox.x0),
                                                static_cast<std::size_t>(imageBox.y1 - imageBox.y0));
    return {FLOW_QUALITY_QUANTILE, ERROR_THRESHOLD_FACTOR * maxError, true};
}

} // namespace tracking::config
