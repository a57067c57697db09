// The tracker facade on the real core over a cube 5 units in front of a 1000 px camera on 1920 x 1080
// frames: what the core receives, what the results storage records and what comes back.
#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/SolidWatch.h"
#include "support/TrackerHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The state texts the binding hands the core, recorded on their way: this executable's definition
// takes the binding's calls and passes them on to the core's.
std::vector<std::string> deserializedStates;

// Because the executable defines this symbol, the binding's calls resolve here; RTLD_NEXT finds
// the next definition in lookup order, the core's, which is looked up once and then called with
// the same arguments. A null state is recorded as <null> so that it can be told apart from the
// empty text.
extern "C" wn_bool wn_SolidWatch_deserialize(wn_SolidWatch* h, const char* state) WN_NOEXCEPT
{
    using Deserialize = wn_bool (*)(wn_SolidWatch*, const char*);
    static const auto core = reinterpret_cast<Deserialize>(dlsym(RTLD_NEXT, "wn_SolidWatch_deserialize"));
    deserializedStates.emplace_back(state ? state : "<null>");
    return core(h, state);
}

namespace {

using namespace binding_test;

// No rotation, and a translation of -5 along z in the fourth column: the cube sits 5 units down
// the camera's view axis.
const math::Mat4F CUBE_IN_FRONT = math::Mat4F::fromColumnMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1);
// Half of 1920 by 1080, where the ray meets the middle of the cube's front face.
const math::Vec2F IMAGE_CENTRE{960.0f, 540.0f};

class SolidWatchTest : public BindingLogTest, protected TrackerHostInputs {
protected:
    void SetUp() override
    {
        BindingLogTest::SetUp();
        // Every test starts with the cube at this pose, so surface queries at frame 0 hit it.
        storage->defaultModel = CUBE_IN_FRONT;
    }
    void TearDown() override
    {
        // owner ends first, releasing the tracker, then results, releasing copies made on it; only
        // then is the core's pending error checked.
        if (!owner.lifetime().isTerminated()) {
            owner.terminate();
        }
        if (!results.lifetime().isTerminated()) {
            results.terminate();
        }
        EXPECT_EQ(wn_getLastError(), wn_ErrorType_None) << "no core failure left pending";
        BindingLogTest::TearDown();
    }

    SolidWatchImpl& tracker()
    {
        // Made once per test and reused by every later call.
        if (!made) {
            made = std::make_unique<SolidWatchImpl>(geo, camera, images, masks, storage, owner.lifetime());
        }
        return *made;
    }

    utils::LifetimeDefinition owner;
    utils::LifetimeDefinition results;
    std::unique_ptr<SolidWatchImpl> made;
};

TEST_F(SolidWatchTest, ANewTrackerHasAutomaticPlanesAndItsLifetimeReleasesTrackerThenInputs)
{
    // All inputs start with the same count here, so one baseline serves them all; the geometry and
    // camera gain two references because the facade also keeps its own fields, while the others
    // gain one.
    const long alone = geo.use_count();
    SolidWatchImpl& t = tracker();
    EXPECT_EQ(wn_SolidWatch_getAutoNearAndFar(t.handle().resource()), 1);
    // One reference per struct; the geometry and camera inputs are also fields of the facade.
    EXPECT_EQ(geo.use_count(), alone + 2);
    EXPECT_EQ(camera.use_count(), alone + 2);
    EXPECT_EQ(images.use_count(), alone + 1);
    EXPECT_EQ(masks.use_count(), alone + 1);
    EXPECT_EQ(storage.use_count(), alone + 1);

    // Ending owner releases the core struct and its references to the inputs; only the facade's
    // own geometry field still counts.
    owner.terminate();
    EXPECT_EQ(images.use_count(), alone);
    EXPECT_EQ(masks.use_count(), alone);
    EXPECT_EQ(storage.use_count(), alone);
    EXPECT_EQ(geo.use_count(), alone + 1) << "the facade's own field stays";

    // Every operation that needs the core struct must now fail as released.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"scale", [&] { t.scale(); }},
        {"modelMat", [&] { t.modelMat(utils::Frame{0}); }},
        {"setFocaLengthEstimationMode", [&] { t.setFocaLengthEstimationMode(FocalLengthEstimationMode::STATIC); }},
        {"clearSurfaceMask", [&] { t.clearSurfaceMask(); }},
        {"serialize", [&] { t.serialize(); }},
        {"geo", [&] { t.geo(results.lifetime(), utils::Frame{0}); }},
        {"geoVertices", [&] { t.geoVertices(results.lifetime()); }},
    };
    for (const auto& [name, operation] : operations) {
        expectReleased(operation, name);
    }
    // These answer from the facade's own fields without the core, so they still work; viewMat
    // reads the camera input live, as the change just made shows.
    EXPECT_TRUE(t.hasGeo());
    EXPECT_EQ(t.inputGeo()->toImplPointer(), geo->cube.toImplPointer());
    camera->viewMatrix = CUBE_IN_FRONT;
    EXPECT_EQ(t.viewMat(utils::Frame{3}), CUBE_IN_FRONT) << "the camera input's view";
}

TEST_F(SolidWatchTest, WithoutGeometryTheGeometryOperationsAnswerNullWithoutTheCore)
{
    SolidWatchImpl& t = tracker();
    // With no geometry, the facade answers null before reaching the core, which is why these calls
    // succeed after owner has ended.
    geo->answerNone = true;
    owner.terminate(); // a core call would now fail as released
    EXPECT_FALSE(t.hasGeo());
    EXPECT_FALSE(t.inputGeo());
    EXPECT_FALSE(t.geo(results.lifetime(), utils::Frame{0}));
    EXPECT_FALSE(t.geoVertices(results.lifetime()));
    EXPECT_FALSE(t.geoNormals(results.lifetime()));
}

TEST_F(SolidWatchTest, TheScaledGeometryKeepsItsTopologyAndChangesItsGeometryHashWithTheScale)
{
    SolidWatchImpl& t = tracker();
    const std::optional<Geo> unscaled = t.geo(results.lifetime(), utils::Frame{0});
    ASSERT_TRUE(unscaled);
    EXPECT_EQ(unscaled->geometryHash(), utils::Hash::fromHashCode(1074982903)) << "Hash(hash=5) Scale(value=1.0)";
    EXPECT_EQ(unscaled->topologyHash(), utils::Hash{5});
    // The copy is made on results and is distinct from the input's cube.
    EXPECT_NE(unscaled->toImplPointer(), geo->cube.toImplPointer()) << "a copy of the core's";

    // Doubling the scale changes the geometry hash but keeps the topology hash at 5.
    t.setScale(utils::Scale{2.0f});
    const std::optional<Geo> scaled = t.geo(results.lifetime(), utils::Frame{40});
    EXPECT_EQ(scaled->geometryHash(), utils::Hash::fromHashCode(1075012694));
    EXPECT_EQ(scaled->topologyHash(), utils::Hash{5});

    const std::optional<Vec3List> points = t.geoVertices(results.lifetime());
    ASSERT_TRUE(points);
    ASSERT_GT(points->size(), 0);
    // Every coordinate of every vertex has magnitude 1: the corners of the unit cube, doubled.
    for (std::int32_t i = 0; i < points->size(); ++i) {
        for (const float c : {points->data()[i].x, points->data()[i].y, points->data()[i].z}) {
            EXPECT_EQ(std::abs(c), 1.0f) << "the unit cube at scale 2";
        }
    }
    const std::optional<Vec3List> normals = t.geoNormals(results.lifetime());
    ASSERT_TRUE(normals);
    // One normal per vertex.
    EXPECT_EQ(normals->size(), points->size()) << "one per point of the input geometry";

    // scaled lives on results, so it outlives the tracker's lifetime and still answers.
    owner.terminate();
    EXPECT_EQ(scaled->meshesCount(), 1u) << "the copies belong to the lifetime they were made on";
}

TEST_F(SolidWatchTest, AGeometryCopyTheCoreCantMakeLogsTheCoresReasonAtOnce)
{
    SolidWatchImpl& t = tracker();
    // The facade still finds the cube; the core, asking next, finds none and can't copy it.
    geo->noneFromCall = geo->calls + 2;
    // The core's failure is read at once, logged and turned into a NullReferenceException, so
    // nothing is left pending.
    EXPECT_THROW(t.geo(results.lifetime(), utils::Frame{0}), utils::NullReferenceException);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None) << "the core's error is not left for a later call";
    const std::vector<std::string> errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("requires geo"), std::string::npos) << errors[0];
}

TEST_F(SolidWatchTest, PropertiesReachTheCoreAndTheStorage)
{
    SolidWatchImpl& t = tracker();
    // The mode goes to the core and is also written to the storage.
    t.setFocaLengthEstimationMode(FocalLengthEstimationMode::ZOOM);
    EXPECT_EQ(t.focaLengthEstimationMode(), FocalLengthEstimationMode::ZOOM);
    EXPECT_EQ(storage->mode, FocalLengthEstimationMode::ZOOM);
    t.setTrackWithFocalLength(true);
    EXPECT_TRUE(t.trackWithFocalLength());
    t.setIgnoreSurfaceMask(true);
    EXPECT_TRUE(t.ignoreSurfaceMask());
    // Quarters and eighths are exact in float, so exact equality holds after the round trip.
    t.setSmoothingDepth(0.25f);
    t.setSmoothingXYTranslations(0.5f);
    t.setSmoothingRotations(0.75f);
    t.setSmoothingFocalLength(0.125f);
    EXPECT_EQ(std::vector<float>(
                  {t.smoothingDepth(), t.smoothingXYTranslations(), t.smoothingRotations(), t.smoothingFocalLength()}),
              std::vector<float>({0.25f, 0.5f, 0.75f, 0.125f}));
    t.setFocaLengthEstimationMode(FocalLengthEstimationMode::STATIC);
    // In STATIC mode the focal length is read back at any frame, here frame 3, and is mirrored to
    // the storage's static value.
    t.setStaticFocalLength(PixelFocalLength{1250});
    EXPECT_EQ(t.focalLength(utils::Frame{3}), PixelFocalLength{1250});
    EXPECT_EQ(storage->staticValue, 1250.0f);
}

TEST_F(SolidWatchTest, UncheckedCallsLeaveAFailurePendingForTheNextCheck)
{
    SolidWatchImpl& t = tracker();
    wn_img3f_new(-1, -1); // a failure of this thread nobody has read yet
    // The setters and clearSurfaceMask don't check for core failures, so the pending one survives
    // them; scale checks, throws and clears it, so the next scale succeeds.
    EXPECT_NO_THROW(t.setFocaLengthEstimationMode(FocalLengthEstimationMode::CAMERA));
    EXPECT_NO_THROW(t.clearSurfaceMask());
    EXPECT_THROW(t.scale(), UknownExcpetion);
    EXPECT_NO_THROW(t.scale());
}

TEST_F(SolidWatchTest, AKeyframesFocalLengthInPixelsIsStoredAsThosePixels)
{
    SolidWatchImpl& t = tracker();
    t.setFocaLengthEstimationMode(FocalLengthEstimationMode::ZOOM);
    const std::vector<std::pair<int, float>> keys = {{5, 1000.0f}, {6, 1337.0f}, {9, 2400.0f}};
    for (const auto& [frame, pixels] : keys) {
        // In ZOOM mode each keyframe's pixel focal length comes back unchanged and lands in the
        // storage's zooms at its frame.
        t.setKeyframe(utils::Frame{frame}, CUBE_IN_FRONT, PixelFocalLength{pixels});
        EXPECT_FLOAT_EQ(t.focalLength(utils::Frame{frame}).value, pixels);
        EXPECT_FLOAT_EQ(storage->zooms.at(frame), pixels);
    }
    EXPECT_EQ(t.keyframes(), (std::vector<utils::Frame>{utils::Frame{5}, utils::Frame{6}, utils::Frame{9}}));
}

TEST_F(SolidWatchTest, AFocalLengthNeedsACameraImageOfPositiveWidth)
{
    SolidWatchImpl& t = tracker();
    t.setFocaLengthEstimationMode(FocalLengthEstimationMode::ZOOM);
    // Zero and negative widths are both refused before anything reaches the core or the storage.
    for (const std::int32_t width : {0, -1920}) {
        camera->size.width = width;
        try {
            t.setKeyframe(utils::Frame{5}, CUBE_IN_FRONT, PixelFocalLength{1000.0f});
            ADD_FAILURE() << width << " pixels wide: accepted";
        } catch (const utils::IllegalStateException& e) {
            // The message carries the width as given, for example -1920.
            EXPECT_EQ(e.what(),
                      "Can't convert a focal length for a camera image " + std::to_string(width) + " pixels wide.");
        }
    }
    EXPECT_EQ(t.keyframes(), std::vector<utils::Frame>{}) << "nothing reached the core";
    EXPECT_TRUE(storage->zooms.empty());
}

TEST_F(SolidWatchTest, TrackedFramesAndTheirRange)
{
    SolidWatchImpl& t = tracker();
    EXPECT_FALSE(t.hasTrackframes());
    EXPECT_EQ(trackframesRangeList(t), std::vector<utils::Frame>{});
    // With no models the range is first 1, last 0: an empty range whose first frame lies after its
    // last.
    storage->models = {};
    EXPECT_EQ(t.trackframesRange(), (TrackframesRange{utils::Frame{1}, utils::Frame{0}}))
        << "the empty range, as it is";

    // A keyframe counts as a tracked frame.
    t.setKeyframe(utils::Frame{5}, CUBE_IN_FRONT);
    EXPECT_TRUE(t.hasTrackframes());
    EXPECT_EQ(t.trackframes(), std::vector<utils::Frame>{utils::Frame{5}});
    EXPECT_EQ(trackframesRangeList(t), std::vector<utils::Frame>{utils::Frame{5}});

    // Adding frame 8 straight to the storage widens the range to 5 through 8, including 6 and 7,
    // which hold no model.
    storage->models[8] = CUBE_IN_FRONT;
    EXPECT_EQ(trackframesRangeList(t),
              (std::vector<utils::Frame>{utils::Frame{5}, utils::Frame{6}, utils::Frame{7}, utils::Frame{8}}));
    const math::Mat4F moved = math::Mat4F::fromColumnMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, -6, 1);
    // A model set through the facade is written through to the storage at that frame.
    t.setModelMat(utils::Frame{5}, moved);
    EXPECT_EQ(t.modelMat(utils::Frame{5}), moved);
    EXPECT_EQ(storage->models.at(5), moved);
}

TEST_F(SolidWatchTest, RemovingATrackInADirectionReachesTheStorageAsOneOpenRange)
{
    SolidWatchImpl& t = tracker();
    // The frame itself is kept: removing backward from 10 clears INT_MIN up to 9, and removing
    // forward clears 11 up to INT_MAX.
    const std::vector<std::pair<Direction, std::string>> cases = {
        {Direction::BACKWARD, "removeTrackData(-2147483648, 9)"},
        {Direction::FORWARD, "removeTrackData(11, 2147483647)"},
    };
    for (const auto& [direction, expected] : cases) {
        storage->calls.clear();
        t.removeTrack(utils::Frame{10}, direction);
        EXPECT_NE(std::find(storage->calls.begin(), storage->calls.end(), expected), storage->calls.end())
            << toString(direction);
    }
}

TEST_F(SolidWatchTest, SurfaceQueriesFollowTheCubeInFront)
{
    SolidWatchImpl& t = tracker();
    // The centre ray hits the cube's front face.
    const std::optional<SurfacePoint> hit = t.getSurfacePoint(utils::Frame{0}, IMAGE_CENTRE);
    ASSERT_TRUE(hit);
    const std::optional<math::Vec3F> point = t.getPointFromSurface(utils::Frame{0}, *hit);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x(), 0.0f, 1e-4f);
    EXPECT_NEAR(point->y(), 0.0f, 1e-4f);
    // The cube sits at z -5, so its front face at -4.5 is half a unit nearer the camera.
    EXPECT_NEAR(point->z(), -4.5f, 1e-4f) << "the front face of the cube";
    const std::optional<math::Mat4F> based = t.getModelBasePointFromSurface(utils::Frame{0}, *hit);
    ASSERT_TRUE(based);
    // Index 14 is the z translation in column-major order, so the base matrix sits on the hit
    // point.
    EXPECT_NEAR(based->a[14], -4.5f, 1e-4f);
    EXPECT_TRUE(t.getNormalBasePointFromSurface(utils::Frame{0}, *hit));
    EXPECT_FALSE(t.getSurfacePoint(utils::Frame{0}, math::Vec2F{5.0f, 5.0f})) << "the background";
    // Automatic near and far planes, on for a new tracker, take their values from the geometry, so
    // the projection differs from the camera input's.
    EXPECT_EQ(t.projectionMat(utils::Frame{0}) == camera->projection(utils::Frame{0}), false)
        << "near and far come from the geometry";
}

TEST_F(SolidWatchTest, PinsAndTheirProjections)
{
    SolidWatchImpl& t = tracker();
    EXPECT_EQ(t.pins(utils::Frame{2}), std::vector<ProjectedPin>{});
    EXPECT_EQ(t.pinsCount(), 0u);
    ASSERT_TRUE(t.addPin(utils::Frame{2}, IMAGE_CENTRE));
    // At (5, 5) there is only background, so no pin is added and the count stays at one.
    EXPECT_FALSE(t.addPin(utils::Frame{2}, math::Vec2F{5.0f, 5.0f})) << "no surface there";
    EXPECT_EQ(t.pinsCount(), 1u);
    EXPECT_EQ(t.pin(utils::Frame{2}, 0), (Pin{true, IMAGE_CENTRE}));

    const std::vector<ProjectedPin> pins = t.pins(utils::Frame{2});
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_TRUE(pins[0].enabled);
    EXPECT_EQ(pins[0].imgPos, IMAGE_CENTRE);
    // The pin's surfacePoint reads back at the image centre too, to within 0.01.
    EXPECT_NEAR(pins[0].surfacePoint.x(), 960.0f, 1e-2f);
    EXPECT_NEAR(pins[0].surfacePoint.y(), 540.0f, 1e-2f);

    // Disabling and moving a pin change only that pin's flag and position.
    t.pinEnable(utils::Frame{2}, 0, false);
    EXPECT_FALSE(t.pin(utils::Frame{2}, 0).enabled);
    t.movePin(utils::Frame{2}, 0, math::Vec2F{970.0f, 545.0f});
    EXPECT_EQ(t.pin(utils::Frame{2}, 0).imgPos, (math::Vec2F{970.0f, 545.0f}));

    // A geometry without the pin's surface point: the core reports no pin.
    geo->cube = createPlane(1, 1, 0.1f, 0.1f, utils::Hash{6}, utils::Hash{6}, geo->lifetime.lifetime());
    // The plane has replaced the cube, so the pin's surface point is gone and the pin reads back
    // as disabled at the origin.
    EXPECT_EQ(t.pin(utils::Frame{2}, 0), (Pin{false, math::Vec2F{0.0f, 0.0f}}));

    t.removePin(0);
    EXPECT_EQ(t.pinsCount(), 0u);
}

TEST_F(SolidWatchTest, IgnoredFacesComeBackAsANewSet)
{
    SolidWatchImpl& t = tracker();
    EXPECT_EQ(t.ignoredFaces(), std::unordered_set<std::int32_t>{});
    // The set is built through the C API from faces 1, 3 and 4 and is owned by results.
    const std::optional<FacesSet> faces = FacesSet::create(
        [] {
            wn_hash_set_size_t* set = wn_hash_set_size_t_new();
            for (const std::size_t face : {1u, 3u, 4u}) {
                wn_hash_set_size_t_add(set, &face);
            }
            return set;
        },
        results.lifetime());
    // ignoredFaces returns a new set each time, and replacing, removing, adding and clearing the
    // mask each change the core's set.
    t.setIgnoredFaces(*faces);
    EXPECT_EQ(t.ignoredFaces(), (std::unordered_set<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(t.ignoredFacesCount(), 3u);
    t.removeFacesFromIgnored(*faces);
    EXPECT_EQ(t.ignoredFacesCount(), 0u);
    t.addIgnoredFaces(*faces);
    t.clearSurfaceMask();
    EXPECT_EQ(t.ignoredFacesCount(), 0u);
}

TEST_F(SolidWatchTest, AStateRoundTripsAndARejectedOneLeavesAutomaticPlanesOn)
{
    SolidWatchImpl& t = tracker();
    // Scale 3 and depth 0.5 are saved, then the scale is changed so the round trip has something
    // to restore.
    t.setScale(utils::Scale{3.0f});
    t.setSmoothingDepth(0.5f);
    const SolidWatchState saved = t.serialize();
    EXPECT_FALSE(saved.text.empty());

    t.setScale(utils::Scale{1.0f});
    // Automatic planes are switched off before each deserialize, so the check after it shows that
    // deserialize turns them back on, even when it fails.
    wn_SolidWatch_setAutoNearAndFar(t.handle().resource(), 0);
    EXPECT_EQ(t.deserialize(saved), DeserializeStatus::SUCCESS);
    EXPECT_EQ(t.scale(), utils::Scale{3.0f});
    EXPECT_EQ(t.smoothingDepth(), 0.5f);
    EXPECT_EQ(wn_SolidWatch_getAutoNearAndFar(t.handle().resource()), 1);

    wn_SolidWatch_setAutoNearAndFar(t.handle().resource(), 0);
    EXPECT_EQ(t.deserialize(SolidWatchState{"not a state"}), DeserializeStatus::FAILED);
    EXPECT_EQ(wn_SolidWatch_getAutoNearAndFar(t.handle().resource()), 1);
    // Cleared so that the hook defined above records only the call below.
    deserializedStates.clear();
    wn_SolidWatch_setAutoNearAndFar(t.handle().resource(), 0);
    // With no state, the core still gets a call, with the empty text, and rejects it.
    EXPECT_EQ(t.deserialize(std::nullopt), DeserializeStatus::FAILED);
    EXPECT_EQ(deserializedStates, std::vector<std::string>{""}) << "no state reaches the core as the empty text";
    EXPECT_EQ(wn_SolidWatch_getAutoNearAndFar(t.handle().resource()), 1);
}

TEST_F(SolidWatchTest, ATrackerOverACopyReadsTheCopyNotTheStorage)
{
    // The copy is taken while frame 4 holds this pose; afterwards the storage is emptied and its
    // record cleared.
    const math::Mat4F far = math::Mat4F::fromColumnMajorArgs(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -9, 1);
    storage->models = {{4, far}};
    const SolidWatchCopiedResultsStorage copy(storage, owner.lifetime());
    SolidWatchImpl t(geo, camera, images, masks, copy, owner.lifetime());
    storage->calls.clear();
    storage->models.clear();
    EXPECT_EQ(t.modelMat(utils::Frame{4}), far);
    EXPECT_EQ(t.trackframes(), std::vector<utils::Frame>{utils::Frame{4}});
    // The tracker answered from the copy without a single storage call.
    EXPECT_TRUE(storage->calls.empty());
}

TEST_F(SolidWatchTest, NullGeometryAndFrameAnswersReachTheCoreAsNoGeometryAndNoFrames)
{
    SolidWatchImpl& t = tracker();
    // A failing geometry input makes the surface query throw AbsentGeoException and logs the
    // failure.
    geo->fail = true;
    EXPECT_THROW(t.getSurfacePoint(utils::Frame{0}, IMAGE_CENTRE), AbsentGeoException);
    EXPECT_FALSE(takeErrors().empty());
    geo->fail = false;

    storage->models = {{4, CUBE_IN_FRONT}};
    storage->failing = {"trackframes"};
    // The trackframes read fails while the copy is made, so the copy holds no frames and the one
    // error is logged at that point.
    const SolidWatchCopiedResultsStorage copy(storage, owner.lifetime());
    SolidWatchImpl over(geo, camera, images, masks, copy, owner.lifetime());
    // The tracker over the copy sees an empty frame list rather than an error.
    EXPECT_EQ(over.trackframes(), std::vector<utils::Frame>{});
    EXPECT_EQ(takeErrors(), std::vector<std::string>{"the input failed"});
}

// An input that notes when it goes.
template <class Input>
struct Noted : Input {
    // gone is held by reference and must outlive the input; the destructor appends name to it.
    explicit Noted(std::vector<std::string>& gone, std::string name) : gone(gone), name(std::move(name)) {}
    ~Noted() override { gone.push_back(name); }
    std::vector<std::string>& gone;
    std::string name;
};

TEST_F(SolidWatchTest, TheLifetimeReleasesTheNewestStructFirst)
{
    std::vector<std::string> gone;
    {
        auto noted = std::make_shared<Noted<RecordingStorage>>(gone, "storage");
        noted->defaultModel = CUBE_IN_FRONT;
        SolidWatchImpl t(geo, camera, std::make_shared<Noted<TestImages>>(gone, "images"),
                         std::make_shared<Noted<TestMasks>>(gone, "masks"), noted, owner.lifetime());
    }
    // The facade is gone at the closing brace, but its inputs live on, held by owner's lifetime.
    EXPECT_TRUE(gone.empty()) << "the lifetime keeps them, not the facade";
    owner.terminate();
    // The order is the reverse of the argument order images, masks, storage, so the storage,
    // passed last, goes first.
    EXPECT_EQ(gone, (std::vector<std::string>{"storage", "masks", "images"}));
}

} // namespace
