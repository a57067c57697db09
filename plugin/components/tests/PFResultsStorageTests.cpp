// The tracker's results storage over an effect's parameters inside one command.
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/ResultsManager.h"
#include "components/inputs/PFResultsStorage.h"

#include "ae/HostErrors.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using camera_test::CameraSource;
using components::ResultsManager;
using EstimationMode = components::camera::CameraManager::EstimationMode;
using components::inputs::PFResultsStorage;
using components_test::ComponentsHost;
using corvane::wn::PixelFocalLength;

const params::ResultsParameters& ids()
{
    return params::ResultsParameters::get();
}

const params::SolidWatchParams::CameraManager::FocalLength& focal()
{
    return params::SolidWatchParams::CameraManager::FocalLength::get();
}

// T(tr) · Rx(a) · Ry(b) · Rz(c), multiplied out in double precision.
math::Mat4F poseMatrix(double a, double b, double c, float tx, float ty, float tz)
{
    // Angles are in radians. Each entry of Rx(a)·Ry(b)·Rz(c) is computed in double and cast to
    // float only at the end, so only the storage's own error has to fit the tolerance.
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    const double r[3][3] = {{cb * cc, -cb * sc, sb},
                            {sa * sb * cc + ca * sc, -sa * sb * sc + ca * cc, -sa * cb},
                            {-ca * sb * cc + sa * sc, ca * sb * sc + sa * cc, ca * cb}};
    const auto f = [](double v) { return static_cast<float>(v); };
    // The matrix is row-major: the rotation fills the top-left 3 x 3, the translation fills the
    // last column, and the bottom row is 0, 0, 0, 1.
    return math::Mat4F::fromRowMajorArgs(f(r[0][0]), f(r[0][1]), f(r[0][2]), tx, f(r[1][0]), f(r[1][1]), f(r[1][2]), ty,
                                         f(r[2][0]), f(r[2][1]), f(r[2][2]), tz, 0, 0, 0, 1);
}

void expectNear(const math::Mat4F& actual, const math::Mat4F& expected, float tolerance = 1e-5f)
{
    for (std::size_t i = 0; i < 16; ++i) {
        // Compares all 16 entries one by one and names the failing index.
        EXPECT_NEAR(actual.a[i], expected.a[i], tolerance) << "element " << i;
    }
}

class Storage : public ComponentsHost {
protected:
    Storage() { plugin->provider = std::make_shared<components_test::RecordingProvider>(); }

    // The default pose Rx(10°) · Ry(20°) · Rz(30°), T(1, 2, 3) in the twins, in host form.
    void setDefaults(hostsim::EffectInstance& fx)
    {
        // In host form, the Y and Z rotations and positions carry the opposite sign of the pose.
        // So -20 and -30 degrees give Ry(20°) and Rz(30°), and -2 and -3 give a translation of 2
        // and 3, while X keeps its sign.
        stream(fx, ids().rotationXDefault).value = value(10.0);
        stream(fx, ids().rotationYDefault).value = value(-20.0);
        stream(fx, ids().rotationZDefault).value = value(-30.0);
        stream(fx, ids().positionXDefault).value = value(1.0);
        stream(fx, ids().positionYDefault).value = value(-2.0);
        stream(fx, ids().positionZDefault).value = value(-3.0);
    }
    // π/18, π/9 and π/6 are 10°, 20° and 30°, matching setDefaults.
    static math::Mat4F defaultPose() { return poseMatrix(M_PI / 18, M_PI / 9, M_PI / 6, 1, 2, 3); }

    // CAMERA: a source other than the custom camera; otherwise the custom camera with that lens.
    void setLens(hostsim::EffectInstance& fx, EstimationMode mode)
    {
        // CAMERA keeps the camera source the effect was applied with. The other modes switch to
        // the custom camera and commit the lens.
        if (mode != EstimationMode::CAMERA) {
            setSource(fx, CameraSource::custom());
            setCommittedLens(fx, mode);
        }
    }

    // Static values and keyframes of every parameter, to see that nothing changed.
    std::vector<std::pair<double, std::size_t>> snapshot(hostsim::EffectInstance& fx)
    {
        // One pair per stream, in parameter order: its static value and its key count.
        std::vector<std::pair<double, std::size_t>> out;
        for (const hostsim::Stream& s : fx.params) {
            out.emplace_back(s.value.one_d, s.keys.size());
        }
        return out;
    }
};

TEST_F(Storage, WithoutKeysEveryFrameHasTheDefaultPoseAndTheRangeFails)
{
    auto& fx = applyEffect();
    setDefaults(fx);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        PFResultsStorage storage(effect);
        EXPECT_FALSE(storage.hasTrackframes());
        EXPECT_TRUE(storage.trackframes().empty());
        expectNear(storage.getDefaultModelMat(), defaultPose());
        // Frames before 0 and frames far past any key alike fall back to the default pose.
        for (int frame : {-5, 0, 40}) {
            expectNear(storage.modelMatAt(utils::Frame{frame}), defaultPose());
        }
        // No keys means no range, and the storage reports this as the host exception type.
        EXPECT_THROW(storage.trackframesRange(), ae::AfterEffectsAEGPException);
    });
}

TEST_F(Storage, AnUnkeyedStreamReadsItsDefaultWhileTheOthersReadTheirKeys)
{
    auto& fx = applyEffect();
    setDefaults(fx);
    // Every stream keyed at 4 with the pose Rx(0) Ry(0) Rz(90°), T(5, 6, 7), except "Position Y".
    key(fx, ids().rotationX, 4, 0.0);
    key(fx, ids().rotationY, 4, 0.0);
    key(fx, ids().rotationZ, 4, -90.0);
    key(fx, ids().positionX, 4, 5.0);
    key(fx, ids().positionZ, 4, -7.0);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        PFResultsStorage storage(effect);
        EXPECT_TRUE(storage.hasTrackframes());
        // Rotation Z of -90 in host form is +90° (π/2). Positions X and Z of 5 and -7 become 5 and
        // 7, and the unkeyed Position Y gives its default -2, which is 2.
        expectNear(storage.modelMatAt(utils::Frame{4}), poseMatrix(0, 0, M_PI / 2, 5, 2, 7));
        // One stream without keys is enough for the range to fail, even though hasTrackframes is
        // true.
        EXPECT_THROW(storage.trackframesRange(), ae::AfterEffectsAEGPException);
    });
}

TEST_F(Storage, TheRangeSpansTheEarliestFirstAndLatestLastKeys)
{
    auto& fx = applyEffect();
    for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
        for (A_long f = 12; f <= 18; ++f) {
            key(fx, id, f, 1.0);
        }
    }
    // One stream starts earlier and another ends later. The range must therefore take the minimum
    // of the first keys, 10, and the maximum of the last keys, 20, rather than any one stream's
    // span.
    key(fx, ids().rotationY, 10, 1.0);
    key(fx, ids().positionZ, 20, 1.0);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        EXPECT_EQ(PFResultsStorage(effect).trackframesRange(),
                  (corvane::wn::TrackframesRange{utils::Frame{10}, utils::Frame{20}}));
    });
}

TEST_F(Storage, PosesAreReadAsTheHostEvaluatesKeyedStreams)
{
    auto& fx = applyEffect();
    setDefaults(fx);
    const math::Mat4F first = poseMatrix(0.1, -0.2, 0.3, 4, 5, 6);
    const math::Mat4F later = poseMatrix(0.1, -0.2, 0.3, 8, 5, 6);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        PFResultsStorage storage(effect);
        storage.setModelMatAt(utils::Frame{10}, first);
        storage.setModelMatAt(utils::Frame{20}, later);
        // Frame 3 lies before the first key and holds its value. Frame 15 lies halfway between 10
        // and 20, so the X translation, going from 4 to 8, reads 6; the other values are equal at
        // both keys.
        expectNear(storage.modelMatAt(utils::Frame{3}), first);
        expectNear(storage.modelMatAt(utils::Frame{15}), poseMatrix(0.1, -0.2, 0.3, 6, 5, 6));
    });
}

TEST_F(Storage, WritingAKeyedFrameReplacesItsKeysOneStreamAtATime)
{
    auto& fx = applyEffect();
    const math::Mat4F replaced = poseMatrix(-0.4, 0.5, 1.0, -1, 0.5f, 9);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        PFResultsStorage storage(effect);
        storage.setModelMatAt(utils::Frame{7}, poseMatrix(0, 0, 0, 1, 1, 1));
        // A second write at the same frame must replace the first write's keys rather than add
        // keys beside them.
        storage.setModelMatAt(utils::Frame{7}, replaced);
        expectNear(storage.modelMatAt(utils::Frame{7}), replaced);
    });
    for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
        EXPECT_EQ(stream(fx, id).keys.size(), 1u) << id.toString();
    }
    // Keys go in by single inserts, never by a batched add.
    EXPECT_EQ(host.log().count("AEGP_StartAddKeyframes"), 0);
    std::vector<A_long> written;
    // streamCalls gives each call's name and stream index, and only the index is kept.
    for (const auto& [name, index] : streamCalls({"AEGP_InsertKeyframe"})) {
        written.push_back(index);
    }
    std::vector<A_long> expected;
    // Two writes, each touching the six result streams in streamsToRemove order, give twelve
    // indices.
    for (int write = 0; write < 2; ++write) {
        for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
            expected.push_back(indexOf(id));
        }
    }
    EXPECT_EQ(written, expected) << "each write sets rotations X, Y, Z, then positions X, Y, Z";
}

TEST_F(Storage, TheDefaultPoseRoundTripsThroughTheTwins)
{
    auto& fx = applyEffect();
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        PFResultsStorage storage(effect);
        storage.setDefaultModelMat(defaultPose());
        expectNear(storage.getDefaultModelMat(), defaultPose());
    });
    // The twins store host form, so 20° about Y reads back as -20 and a Z translation of 3 as -3.
    // The 1e-4 tolerance allows for the float round trip of the angle.
    EXPECT_NEAR(stream(fx, ids().rotationYDefault).value.one_d, -20.0, 1e-4);
    EXPECT_NEAR(stream(fx, ids().positionZDefault).value.one_d, -3.0, 1e-6);
    // Setting the default writes only the twins and leaves the keyed streams without keys.
    for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
        EXPECT_TRUE(stream(fx, id).keys.empty()) << id.toString();
    }
}

TEST_F(Storage, FocalLengthsConvertBetweenMillimetresAndPixelsInFloat)
{
    const struct {
        A_long width;
        float filmSize;
        float millimetres;
    } cases[] = {{1920, 36.0f, 35.0f}, {1280, 36.0f, 50.0f}, {1920, 24.0f, 18.5f}};
    auto& fx = applyEffect();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " px, " + std::to_string(c.filmSize) + " mm film");
        layer->width = c.width;
        stream(fx, params::SolidWatchParams::CameraManager::get().horizontalFilmSize.enabled).value = value(c.filmSize);
        stream(fx, focal().fixed).value = value(c.millimetres);
        // Pixels are width times millimetres over film size, computed in float in this order.
        // Example: 1920 x 35 / 36 = 1866.6666.
        const float pixels = (static_cast<float>(c.width) * c.millimetres) / c.filmSize;
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            PFResultsStorage storage(effect);
            EXPECT_EQ(storage.staticFocalLength(), PixelFocalLength{pixels});
            storage.setStaticFocalLength(PixelFocalLength{pixels});
        });
        // Writing back divides by the width and multiplies by the film size in float, and the
        // exact match holds only for those steps in that order.
        EXPECT_EQ(stream(fx, focal().fixed).value.one_d, static_cast<double>((pixels / c.width) * c.filmSize));
    }
    // These pin the exact float quotients of the first two cases.
    EXPECT_EQ((1920.0f * 35.0f) / 36.0f, 1866.6666f);
    EXPECT_EQ((1280.0f * 50.0f) / 36.0f, 1777.7778f);
    // After the last case the stream holds 18.5 again, so the round trip through pixels gave back
    // the millimetres exactly.
    EXPECT_EQ(stream(fx, focal().fixed).value.one_d, 18.5);
}

TEST_F(Storage, ZoomFocalLengthsAreKeyedPerFrameAndTheDefaultIsReadAtCompositionTimeZero)
{
    // Composition time 0 is layer frame 30.
    auto& fx = applyEffect({1, 30}, {-1, 1});
    // Zoom keys of 50 mm at frame 0 and 100 mm at frame 60. Frame 30 lies halfway between them, so
    // the default read at composition time 0 is 75 mm.
    key(fx, focal().zoom, 0, 50.0);
    key(fx, focal().zoom, 60, 100.0);
    // The conversion assumes the 1920 px layer width and the 36 mm film size that this fixture's
    // instance reads.
    const auto pixels = [](float mm) { return PixelFocalLength{(1920.0f * mm) / 36.0f}; };
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        PFResultsStorage storage(effect);
        EXPECT_EQ(storage.getDefaultZoomFocalLength(), pixels(75.0f));
        EXPECT_EQ(storage.zoomFocalLengthAt(utils::Frame{60}), pixels(100.0f));
        // Writing at frame 5 adds a zoom key there, stored in millimetres.
        storage.setZoomFocalLengthAt(utils::Frame{5}, pixels(40.0f));
    });
    // The expected key is the pixel value converted back by width and film size, in float, with
    // the same steps the storage uses.
    EXPECT_EQ(keys(fx, focal().zoom).at(5), static_cast<double>((pixels(40.0f).value / 1920.0f) * 36.0f));
}

TEST_F(Storage, TheLensModeMapsByPosition)
{
    const struct {
        EstimationMode lens;
        corvane::wn::FocalLengthEstimationMode mode;
    } cases[] = {{EstimationMode::CAMERA, corvane::wn::FocalLengthEstimationMode::CAMERA},
                 {EstimationMode::FIXED, corvane::wn::FocalLengthEstimationMode::STATIC},
                 {EstimationMode::ZOOM, corvane::wn::FocalLengthEstimationMode::ZOOM}};
    auto& fx = applyEffect();
    for (const auto& c : cases) {
        setLens(fx, c.lens);
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            // The storage mode follows the lens set by setLens, item by item: FIXED becomes
            // STATIC.
            EXPECT_EQ(PFResultsStorage(effect).focalLengthMode(), c.mode) << toString(c.lens);
        });
    }
}

TEST_F(Storage, TheModeSettersAreNotImplementedAndChangeNothing)
{
    auto& fx = applyEffect();
    setLens(fx, EstimationMode::ZOOM);
    const auto before = snapshot(fx);
    // Each setter runs in its own command with a fresh storage.
    const std::function<void(PFResultsStorage&)> setters[] = {
        [](PFResultsStorage& s) { s.setCameraFocalLengthMode(); },
        [](PFResultsStorage& s) { s.setStaticFocalLengthMode(PixelFocalLength{900.0f}); },
        [](PFResultsStorage& s) { s.setZoomFocalLengthMode(PixelFocalLength{900.0f}); },
        [](PFResultsStorage& s) { s.setDefaultZoomFocalLength(PixelFocalLength{900.0f}); },
    };
    for (const auto& set : setters) {
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            PFResultsStorage storage(effect);
            try {
                set(storage);
                ADD_FAILURE() << "no failure";
            } catch (const utils::NotImplementedError& e) {
                EXPECT_STREQ(e.what(), "An operation is not implemented.");
            }
        });
    }
    // No stream's value or key count may change, even though each setter threw.
    EXPECT_EQ(snapshot(fx), before);
}

class TrackDataRemoval : public Storage, public ::testing::WithParamInterface<EstimationMode> {};

TEST_P(TrackDataRemoval, ClearsZoomOnlyInZoomModeThenResultsAndExportsAndSelectsTheEffect)
{
    const EstimationMode mode = GetParam();
    const auto& hidden = params::ExportParameters::Track::Hidden2D::get();
    // Besides the result streams, the two hidden 2-D export positions and the zoom focal length
    // also carry keys.
    std::vector<params::ParamId> keyed = ResultsManager::streamsToRemove();
    keyed.push_back(hidden.positionX);
    keyed.push_back(hidden.positionY);
    keyed.push_back(focal().zoom);
    const struct {
        bool range;
        A_long from, to;
        std::map<A_long, double> left;
    } cases[] = {{false, 3, 3, {{2, 1.0}, {4, 1.0}, {5, 1.0}}}, {true, 3, 4, {{2, 1.0}, {5, 1.0}}}};
    applyEffect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range ? "range" : "one frame");
        // Each case applies a fresh instance and removes it at the end, so keys and calls from one
        // case never reach the next.
        auto& fx = host.applyEffect(*layer, *type);
        setLens(fx, mode);
        for (const params::ParamId& id : keyed) {
            for (A_long f = 2; f <= 5; ++f) {
                key(fx, id, f, 1.0);
            }
        }
        // The selection starts empty so that the final check sees only what the removal selected.
        comp->selection.clear();
        host.log().clear();
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            PFResultsStorage storage(effect);
            if (c.range) {
                storage.removeTrackData(utils::Frame{c.from}, utils::Frame{c.to});
            } else {
                storage.removeTrackData(utils::Frame{c.from});
            }
        });
        const bool zoom = mode == EstimationMode::ZOOM;
        for (const params::ParamId& id : keyed) {
            // The zoom stream keeps all four keys unless the lens is in zoom mode.
            const bool untouched = id == focal().zoom && !zoom;
            EXPECT_EQ(keys(fx, id),
                      untouched ? (std::map<A_long, double>{{2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}}) : c.left)
                << id.toString();
        }
        // Streams whose keys were deleted, in order, and the selections between them.
        std::vector<A_long> order;
        // Consecutive deletions on one stream collapse into one entry, and each selection becomes
        // -1, giving the order in which streams were touched.
        for (const auto& [name, index] : streamCalls({"AEGP_DeleteKeyframe", "AEGP_SetSelection"})) {
            if (name == "AEGP_SetSelection") {
                order.push_back(-1);
            } else if (order.empty() || order.back() != index) {
                order.push_back(index);
            }
        }
        std::vector<A_long> expected;
        // Expected order: zoom first in zoom mode, then the six result streams. A single-frame
        // removal then selects once, and both cases then have the two export positions and two
        // more selections.
        if (zoom) {
            expected.push_back(indexOf(focal().zoom));
        }
        for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
            expected.push_back(indexOf(id));
        }
        // The range removal hands the exports to their own removal, which selects after each of its groups.
        if (!c.range) {
            expected.push_back(-1);
        }
        expected.insert(expected.end(), {indexOf(hidden.positionX), indexOf(hidden.positionY), -1, -1});
        EXPECT_EQ(order, expected);
        // The removal leaves exactly one selected item, and it is this effect instance.
        ASSERT_EQ(comp->selection.size(), 1u);
        EXPECT_EQ(comp->selection[0].type, AEGP_CollectionItemType_EFFECT);
        EXPECT_EQ(comp->selection[0].u.effect.index, hostsim::effectIndex(fx));
        host.removeEffect(fx);
    }
}

INSTANTIATE_TEST_SUITE_P(LensModes, TrackDataRemoval,
                         ::testing::Values(EstimationMode::CAMERA, EstimationMode::FIXED, EstimationMode::ZOOM),
                         [](const auto& info) { return toString(info.param); });

} // namespace
