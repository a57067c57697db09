// The analysis file of a synthetic clip with known motion: what the builder stored, checked against
// the true motion of the surface, and tracking from that file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "ArchiveContents.h"
#include "ClipClient.h"
#include "face_testing/TempFolder.h"
#include "tracking/corner_trackers/PrecalcBasedTracker.h"
#include "wn/precalc/Calculation.h"
#include "wn/precalc/Loader.h"

namespace wn::precalc {
namespace {

using wn::math::FeatureInfo;
using wn::math::FeatureInfoList;

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int FRAMES = 12;
// Bounds of the median distance of followed features from where the surface moved, about twice what
// the flow achieves on this clip: over one step (measured 0.015 to 0.02 px), and accumulated from
// where each feature was detected (measured 0.01 px after one step, growing to 0.15 px after eleven).
// A flow half a pixel off on every step exceeds both at once.
constexpr float MAX_MEDIAN_STEP_ERROR = 0.05f;
constexpr float MAX_MEDIAN_DRIFT = 0.3f;

float median(std::vector<float> values)
{
    if (values.empty())
        return 0.0f;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The frames of a pass in pass order with their entries.
std::vector<std::pair<int, FeatureInfoList>> passOf(Loader const& loader, bool forward)
{
    std::vector<std::pair<int, FeatureInfoList>> entries;
    for (int i = 0; i < FRAMES; ++i) {
        const int frame = forward ? i : FRAMES - 1 - i;
        entries.emplace_back(frame, loader.load(frame, forward));
    }
    return entries;
}

// Detected features get new ids; followed ones keep theirs and lie where the surface under their
// first position moved.
void expectEveryFeatureUnderOneIdWhereTheSurfaceMoved(clip::Scene const& scene, Loader const& loader)
{
    std::set<std::uint32_t> seen;
    std::uint32_t largestForward = 0;
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        std::set<std::uint32_t> previous;
        bool first = true;
        for (auto const& [frame, features] : passOf(loader, forward)) {
            SCOPED_TRACE(frame);
            std::set<std::uint32_t> ids;
            std::size_t followed = 0;
            for (FeatureInfo const& feature : features) {
                EXPECT_TRUE(ids.insert(feature.id).second) << "id " << feature.id << " twice";
                if (feature.flowQuality.tracked) {
                    ++followed;
                    EXPECT_FALSE(first);
                    EXPECT_TRUE(previous.contains(feature.id)) << "followed id " << feature.id << " came from nowhere";
                } else {
                    EXPECT_TRUE(seen.insert(feature.id).second) << "detected id " << feature.id << " was used before";
                    EXPECT_TRUE(forward || feature.id > largestForward);
                }
            }
            EXPECT_TRUE(std::is_sorted(features.begin(), features.end(),
                                       [](auto const& a, auto const& b) { return a.id < b.id; }));
            EXPECT_TRUE(first || followed > 100) << followed << " followed";
            if (forward && !ids.empty())
                largestForward = std::max(largestForward, *ids.rbegin());
            previous = std::move(ids);
            first = false;
        }
    }

    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "backward");
        // Where and when each feature was detected.
        std::map<std::uint32_t, std::pair<int, glm::vec2>> origins;
        for (auto const& [frame, features] : passOf(loader, forward)) {
            std::vector<float> errors;
            for (FeatureInfo const& feature : features) {
                const glm::vec2 position(feature.x, feature.y);
                if (!feature.flowQuality.tracked) {
                    origins[feature.id] = {frame, position};
                    continue;
                }
                auto const& [originFrame, originPosition] = origins.at(feature.id);
                if (const std::optional<glm::vec2> truth = scene.follow(originPosition, originFrame, frame))
                    errors.push_back(glm::length(position - *truth));
            }
            if (frame != (forward ? 0 : FRAMES - 1)) {
                EXPECT_GT(errors.size(), 100u) << "frame " << frame;
                EXPECT_LE(median(errors), MAX_MEDIAN_DRIFT) << "frame " << frame;
            }
        }
    }
}

// A run over the whole clip as the tracking executor makes it: track the held corners into the next
// frame, then add the frame's new corners.
void expectTrackingToGiveTheStoredCorners(clip::Scene const& scene, std::filesystem::path const& path,
                                          Loader const& loader)
{
    using namespace tracking::corners;
    // A reader of its own: the tracker reads ahead on another thread.
    Loader trackerLoader(precalctest::asBoost(path));
    PrecalcBasedTracker tracker(trackerLoader, {0, FRAMES - 1}, false, false);
    Corners held = tracker.detect(0, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_GT(held.size(), 100u);
    for (int frame = 1; frame < FRAMES - 1; ++frame) {
        SCOPED_TRACE(frame);
        const CornersAndProperties moved = tracker.track(frame - 1, frame, held, std::nullopt);
        std::map<int, glm::vec2> before;
        for (std::size_t i = 0; i < held.size(); ++i)
            before[held.ids[i]] = held.points[i];
        std::map<int, glm::vec2> stored;
        for (FeatureInfo const& f : loader.load(frame, true))
            if (f.flowQuality.tracked)
                stored[int(f.id)] = {f.x, f.y};
        for (FeatureInfo const& f : loader.load(frame, false))
            if (f.flowQuality.tracked)
                stored[int(f.id - 2147483647u)] = {f.x, f.y};

        std::vector<float> errors;
        EXPECT_TRUE(std::is_sorted(moved.ids.begin(), moved.ids.end()));
        for (std::size_t i = 0; i < moved.size(); ++i) {
            ASSERT_TRUE(before.contains(moved.ids[i])) << "id " << moved.ids[i] << " was not given";
            EXPECT_EQ(moved.points[i], stored.at(moved.ids[i]));
            if (const auto truth = scene.follow(before.at(moved.ids[i]), frame - 1, frame))
                errors.push_back(glm::length(moved.points[i] - *truth));
        }
        EXPECT_GT(errors.size(), 100u);
        EXPECT_LE(median(errors), MAX_MEDIAN_STEP_ERROR);

        const CornersAndProperties fresh = tracker.detect(frame, moved, std::nullopt, std::nullopt);
        held = Corners{moved.ids, moved.points};
        held.ids.insert(held.ids.end(), fresh.ids.begin(), fresh.ids.end());
        held.points.insert(held.points.end(), fresh.points.begin(), fresh.points.end());
    }
}

// Building runs on worker threads; the file must not depend on how they were scheduled.
TEST(BuiltClip, TwoBuildsOfOneClipGiveTheSameBytes)
{
    const clip::Scene scene = clip::movingPlaneClip(WIDTH, HEIGHT, 6, 22u);
    face_testing::TempFolder folder;
    std::vector<precalctest::Bytes> files;
    for (char const* name : {"first.analysis", "second.analysis"}) {
        precalctest::ClipClient client(scene);
        calculateRgbInput(precalctest::asBoost(folder.path() / name), WIDTH, HEIGHT, 0, 5, client, false);
        files.push_back(precalctest::readFile(folder.path() / name));
    }
    ASSERT_GT(files[0].size(), 1000u);
    EXPECT_TRUE(files[0] == files[1]) << "the builds differ";
}

// One test for both: building the file is the costly part.
TEST(BuiltClip, HoldsTheTrueMotionOfItsFeaturesAndTrackingFromItReturnsThem)
{
    const clip::Scene scene = clip::movingPlaneClip(WIDTH, HEIGHT, FRAMES, 21u);
    face_testing::TempFolder folder;
    const std::filesystem::path path = folder.path() / "clip.analysis";
    precalctest::ClipClient client(scene);
    calculateRgbInput(precalctest::asBoost(path), WIDTH, HEIGHT, 0, FRAMES - 1, client, false);
    const Loader loader(precalctest::asBoost(path));
    EXPECT_EQ(loader.loadInfo(), (PrecalcInfo{WIDTH, HEIGHT, 0, FRAMES - 1}));
    expectEveryFeatureUnderOneIdWhereTheSurfaceMoved(scene, loader);
    expectTrackingToGiveTheStoredCorners(scene, path, loader);
}

} // namespace
} // namespace wn::precalc
