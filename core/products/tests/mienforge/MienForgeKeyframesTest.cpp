// The face fitter's construction, precondition texts, keyframes, pins and focal lengths.
#include "MienForgeFixture.h"

#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "face_testing/Thrown.h"
#include "wn/Exceptions.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/math/Projection.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace mienforge_test {
namespace {

using face_testing::thrownMessage;
using wn::MienForge;
using wn::detail::FocalLengthData;
using wn::detail::MienForgeImpl;

std::string invalid(std::string const& function, int line, std::string const& condition)
{
    return "Invalid arguments in function \"" + function + "\" in line " + std::to_string(line) + ". (" + condition +
        ") is false";
}

// The pixel where a vertex of the neutral face appears under the model matrix.
glm::vec2 vertexPixel(FakeCamera const& camera, glm::mat4 const& model, std::size_t vertex)
{
    // The Mvp takes the model, frame 0's view, its inverse and frame 0's projection. Each call to
    // the fake camera here raises its call counter.
    const cn::scene::Mvp mvp{model, camera.view(0), glm::inverse(camera.view(0)), camera.projection(0)};
    return glm::vec2(face_testing::projectToPixels(mvp, glm::dvec3(face().geo().point(vertex))));
}

// The index works out to 15 * 29 + 14 = 449. The pin test also uses 449 + 100 = 549 as a second
// vertex.
constexpr std::size_t CENTRE_VERTEX = 15 * 29 + 14; // a vertex in the middle of the 28 × 34 grid

// The log capture is installed and cleared before the fitter is built, so the only records seen
// are the ones this construction writes.
TEST(MienForgeConstruction, NewFitterHasTheDefaultsAndLogsItsArgumentCounts)
{
    face_testing::LogCapture::install();
    face_testing::LogCapture::clear();
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    EXPECT_TRUE(impl->keyframes().empty());
    EXPECT_EQ(impl->focalLengthData(), FocalLengthData{});
    EXPECT_FALSE(impl->useEmotions());
    EXPECT_EQ(impl->shapeRigidity(), 1.0f);
    EXPECT_EQ(impl->expressionsRigidity(), 2.0f);
    EXPECT_EQ(impl->blinkingRigidity(), 2.0f);
    EXPECT_EQ(impl->neckMovementRigidity(), 2.0f);
    EXPECT_FALSE(impl->blinkingLocked());
    EXPECT_FALSE(impl->neckMovementLocked());
    EXPECT_TRUE(impl->usePatches());
    EXPECT_EQ(impl->patchModelSolverParameters(), mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
    // One flag per mask of the face model, all enabled. The count of 3 matches the Eyes, Face and
    // Neck names checked in the public test.
    EXPECT_EQ(impl->masks(), std::vector<bool>(impl->faceModel().masks().size(), true));
    EXPECT_EQ(impl->masks().size(), 3u);
    EXPECT_EQ(impl->fixedDoF(), std::vector<bool>(6, false));
    EXPECT_EQ(impl->faceTextureColors(), MienForgeImpl::defaultFaceTextureColors());
    EXPECT_EQ(impl->faceModel().version().number, 233);

    // Counts come from the synthetic face and from the fitter's own model. Global arguments are
    // identity plus identity patches; local arguments are expressions only, with no patches.
    const std::size_t identity = face().identityModel().argsCount();
    const std::size_t patches = impl->faceModel().identityPatchModel().argsCount();
    const std::size_t expressions = face().expressionModel().argsCount();
    ASSERT_GT(patches, 0u);
    EXPECT_EQ(impl->globalArgs().globalArgsCount(), identity);
    EXPECT_EQ(impl->globalArgs().patchArgsCount(), patches);
    EXPECT_EQ(impl->localArgs().globalArgsCount(), expressions);
    EXPECT_EQ(impl->localArgs().patchArgsCount(), 0u);
    const std::string expected = "MienForge initialized:\n\t" + std::to_string(identity) + " global identity args\n\t" +
        std::to_string(patches) + " global patch args\n\t" + std::to_string(expressions) +
        " local identity args\n\t0 local patch args";
    const std::vector<std::string> logged = face_testing::LogCapture::messages("DEBUG");
    if (!logged.empty()) { // debug records are written only when the environment enables them
        EXPECT_NE(std::find(logged.begin(), logged.end(), expected), logged.end());
    }
}

// The path names a folder that does not exist inside an empty temporary folder. Both the
// implementation and the public wrapper must throw ModelLoadingException.
TEST(MienForgeConstruction, MissingFaceDataFolderThrowsModelLoading)
{
    FakeCamera camera;
    face_testing::TempFolder empty;
    const boost::filesystem::path missing(empty.path().native() + "/face_data");
    EXPECT_THROW(MienForgeImpl(camera, missing), wn::exceptions::ModelLoadingException);
    EXPECT_THROW(MienForge(camera, missing), wn::exceptions::ModelLoadingException);
}

// Frame 1 is the only keyframe and has no pins. Every call below must throw invalid_argument with
// its exact text and leave the serialized state as it was before.
TEST(MienForgeChecks, FailuresNameTheOperationLineAndConditionAndChangeNothing)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setKeyframe(1, facePose());
    const std::string before = impl->serialize();
    MienForgeImpl& m = *impl;
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // Frame 5 is never a key. The vertices call fails inside appliedArgsModelAt's check, so its
    // message names that function. Frame 1 is a key, so only the pin-index and already-a-key
    // checks fail there. The default mode is neither varying nor static, so both focal-length
    // accessors fail on the mode. A rigidity of 0.0005 lies below the range and 1000.5 above it;
    // NaN fails both comparisons. Mask 3 and uvsCount are each one past the last valid index.
    const std::vector<Case> cases = {
        {[&] { m.appliedArgsModelAt(5); }, invalid("appliedArgsModelAt", 139, "isKeyAt(frame)")},
        {[&] { m.appliedArgsModelVerticesAt(5); }, invalid("appliedArgsModelAt", 139, "isKeyAt(frame)")},
        {[&] { m.appliedArgsModelHashAt(5); }, invalid("appliedArgsModelHashAt", 128, "isKeyAt(frame)")},
        {[&] { m.solveForCurrentPins(5); }, invalid("solveForCurrentPins", 267, "isKeyAt(currentFrame)")},
        {[&] { m.resetToNeutralEmotions(5); }, invalid("resetToNeutralEmotions", 319, "isKeyAt(frame)")},
        {[&] {
             m.addPin(5, {0.0f, 0.0f});
         },
         invalid("addPin", 348, "isKeyAt(frame)")},
        {[&] { m.pin(1, 0); }, invalid("pin", 374, "pIdx < pinsCount(frame)")},
        {[&] { m.movePin(5, 0, {}); }, invalid("movePin", 381, "pIdx < pinsCount(frame)")},
        {[&] { m.pinEnable(1, 0, false); }, invalid("pinEnable", 389, "pIdx < pinsCount(frame)")},
        {[&] { m.removePin(5, 0); }, invalid("removePin", 396, "pIdx < pinsCount(frame)")},
        {[&] { m.projectedPins(5); }, invalid("projectedPins", 520, "isKeyAt(frame)")},
        {[&] { m.removeKeyframe(5); }, invalid("removeKeyframe", 560, "isKeyAt(frame)")},
        {[&] { m.setKeyframe(1, glm::mat4(2.0f)); }, invalid("setKeyframe", 590, "!isKeyAt(frame)")},
        {[&] { m.setCenteredGeoKeyframe(1); }, invalid("setCenteredGeoKeyframe", 600, "!isKeyAt(frame)")},
        {[&] { m.centerGeo(5); }, invalid("centerGeo", 613, "isKeyAt(frame)")},
        {[&] { m.modelMat(5); }, invalid("modelMat", 631, "isKeyAt(frame)")},
        {[&] { m.updateModelMat(5, glm::mat4(1.0f)); }, invalid("updateModelMat", 640, "isKeyAt(frame)")},
        {[&] { m.projectionMat(5); }, invalid("projectionMat", 647, "isKeyAt(frame)")},
        {[&] { m.focalLengthFixedAt(5); }, invalid("focalLengthFixedAt", 666, "isKeyAt(frame)")},
        {[&] { m.setFocalLengthAt(5, 1.0f); }, invalid("setFocalLengthAt", 676, "isKeyAt(frame)")},
        {[&] { m.focalLengthFixedAt(1); },
         invalid("checkVaryingFocalLengthKey", 53, "m_mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH")},
        {[&] { m.focalLengthData().staticFocalLength(); },
         invalid("staticFocalLength", 41, "m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH")},
        {[&] { m.focalLengthData().setStaticFocalLength(3.0f); },
         invalid("setStaticFocalLength", 47, "m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH")},
        {[&] { m.setShapeRigidity(0.0005f); },
         invalid("setShapeRigidity", 757, "rigidity >= minRigidity() && rigidity <= maxRigidity()")},
        {[&] { m.setShapeRigidity(std::nanf("")); },
         invalid("setShapeRigidity", 757, "rigidity >= minRigidity() && rigidity <= maxRigidity()")},
        {[&] { m.setExpressionsRigidity(1000.5f); },
         invalid("setExpressionsRigidity", 774, "rigidity >= minRigidity() && rigidity <= maxRigidity()")},
        {[&] { m.setMask(3, false); }, invalid("setMask", 1241, "maskIdx < masksCount")},
        {[&] { m.selectUvSet(m.faceModel().uvsCount()); }, invalid("selectUvSet", 1259, "uvIdx < uvsCount")},
        {[&] { m.setFaceTextureColors(std::vector<glm::vec3>(4, glm::vec3(1.0f))); },
         invalid("setFaceTextureColors", 1595, "colors.size() == defaultFaceTextureColors().size()")},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(thrownMessage<std::invalid_argument>(c.call), c.message);
        EXPECT_EQ(impl->serialize(), before) << c.message;
    }
    // The pose set before the failures is still exactly the one given.
    EXPECT_EQ(impl->modelMat(1), facePose());
}

// A host's matrix with an element that is not finite, and an image point beyond what the pose solve and
// the picking take finitely (1.15e9 px either way), are refused and change nothing; the limit is taken.
TEST(MienForgeChecks, HostValuesTheFitterCannotTakeFinitelyAreRefused)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setKeyframe(1, facePose());
    ASSERT_TRUE(impl->addPin(1, glm::vec2(WIDTH / 2.0f, HEIGHT / 2.0f)));
    const std::string before = impl->serialize();
    // Each refused value is tried on a fresh frame through setKeyframe and on the existing key
    // through updateModelMat.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    const std::string finiteModel = "every element of model is finite";
    const std::string withinReach = "both coordinates of the image point are finite and within 1.15e9";
    glm::mat4 notANumber = facePose();
    // NaN goes into one rotation element and negative infinity into the translation column, so
    // each kind of non-finite element is refused on its own.
    notANumber[2][1] = nan;
    glm::mat4 infinite = facePose();
    infinite[3][2] = -infinity;
    for (glm::mat4 const& model : {notANumber, infinite}) {
        EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->setKeyframe(2, model); }),
                  invalid("setKeyframe", 590, finiteModel));
        EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->updateModelMat(1, model); }),
                  invalid("updateModelMat", 640, finiteModel));
    }
    // Every coordinate listed lies beyond 1.15e9 or is not finite. Each is tried on x, and negated
    // on y, for both moving and adding a pin.
    for (float coordinate : {nan, infinity, -infinity, largest, -largest, 3e38f, 1e35f, 1e30f, 1.2e9f}) {
        for (glm::vec2 const position : {glm::vec2(coordinate, 500.0f), glm::vec2(900.0f, -coordinate)}) {
            EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->movePin(1, 0, position); }),
                      invalid("movePin", 381, withinReach))
                << coordinate;
            EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->addPin(1, position); }),
                      invalid("addPin", 348, withinReach))
                << coordinate;
        }
    }
    // Nothing refused changed the state, including the pin added before it.
    EXPECT_EQ(impl->serialize(), before);
    // The limit itself is accepted on both axes and stored exactly as given.
    impl->movePin(1, 0, glm::vec2(1.15e9f, -1.15e9f));
    EXPECT_EQ(impl->pin(1, 0).imgPos(), glm::vec2(1.15e9f, -1.15e9f));

    // A finite pose of a face 1e10 times its size, as far away: the picking's products of its coordinates
    // leave the float range, and the weights of the point hit are not numbers.
    glm::mat4 huge = facePose();
    // The three axis columns and the translation are all scaled by 1e10, while w stays 1. The
    // matrix remains finite, so setKeyframe accepts it; only the picking fails.
    huge[0] *= 1e10f;
    huge[1] *= 1e10f;
    huge[2] *= 1e10f;
    huge[3] = glm::vec4(glm::vec3(huge[3]) * 1e10f, 1.0f);
    impl->setKeyframe(3, huge);
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->addPin(3, glm::vec2(WIDTH / 2.0f, HEIGHT / 2.0f)); }),
              invalid("addPin", 348, "the surface point under the image point is finite"));
    // A refused pick leaves the new keyframe without pins.
    EXPECT_EQ(impl->pinsCount(3), 0u);

    // The pinned keyframe under a finite pose that takes its projections out of the float range.
    glm::mat4 farther = facePose();
    // Only the axes are scaled, by 1e37, and the translation is left as it is. The matrix is
    // finite, so updateModelMat accepts it; the check fires only when pins are projected.
    farther[0] *= 1e37f;
    farther[1] *= 1e37f;
    farther[2] *= 1e37f;
    impl->updateModelMat(1, farther);
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->projectedPins(1); }),
              invalid("projectedPins", 520, "every projected pin position is finite"));
}

// Switching to varying mode with an empty frame list gives existing keyframe 1 no entry. The query
// then fails on the entry check rather than the mode check.
TEST(MienForgeChecks, VaryingFocalLengthOfAFrameWithoutEntryFails)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setKeyframe(1, facePose());
    impl->focalLengthData().setVaryingFocalLengthEstimation(&camera, {}, std::nullopt);
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->focalLengthFixedAt(1); }),
              invalid("checkVaryingFocalLengthKey", 54, "isKeyAtFrame"));
}

// projectionMat of a frame that is not yet a key throws.
TEST(MienForgeKeyframes, KeyframesKeepMatricesPinsAndExpressionsTogether)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->projectionMat(0); }),
              invalid("projectionMat", 647, "isKeyAt(frame)"));
    impl->setUseEmotions(true);
    impl->setKeyframe(3, facePose());
    impl->setKeyframe(-2, facePose(0.2));
    // Keyframes come back in ascending order, and negative frames are allowed.
    EXPECT_EQ(impl->keyframes(), (std::vector<int>{-2, 3}));
    EXPECT_EQ(impl->keyframesCount(), 2u);
    // Outside the two estimation modes, the projection is the camera's own for that frame.
    EXPECT_EQ(impl->projectionMat(3), camera.projection(3));
    EXPECT_EQ(impl->modelMat(-2), facePose(0.2));
    EXPECT_EQ(impl->localArgs().keys().count(3), 1u);

    const glm::vec2 centre = vertexPixel(camera, facePose(), CENTRE_VERTEX);
    ASSERT_TRUE(impl->addPin(3, centre));
    // Removing a keyframe also drops its pins and its local argument key. Afterwards its matrix
    // can no longer be read.
    impl->removeKeyframe(3);
    EXPECT_EQ(impl->keyframes(), (std::vector<int>{-2}));
    EXPECT_EQ(impl->pinsCount(3), 0u);
    EXPECT_EQ(impl->localArgs().keys().count(3), 0u);
    EXPECT_THROW(impl->modelMat(3), std::invalid_argument);

    impl->updateModelMat(-2, facePose(0.1));
    EXPECT_EQ(impl->modelMat(-2), facePose(0.1));
}

TEST(MienForgeKeyframes, CentredKeyframeShowsTheFaceInTheMiddleOfThePhotograph)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setCenteredGeoKeyframe(0);
    const glm::mat4 model = impl->modelMat(0);
    // The centred pose comes from the applied face geometry and the camera's frame 0 matrices.
    EXPECT_EQ(model, wn::detail::centerModelMat(impl->appliedArgsModel(), camera.projection(0), camera.view(0)));
    impl->updateModelMat(0, facePose(0.3));
    impl->centerGeo(0);
    // Re-centring after moving the pose gives exactly the same matrix, so the result does not
    // depend on the pose the keyframe held before.
    EXPECT_EQ(impl->modelMat(0), model);
}

TEST(MienForgeKeyframes, VaryingModeGivesNewKeyframesTheCameraFocalLengthUnfixed)
{
    FakeCamera camera;
    // Only frame 4 differs from the camera's default focal length.
    camera.focalLengths[4] = 1500.0f;
    const auto impl = makeImpl(camera);
    impl->focalLengthData().setVaryingFocalLengthEstimation(&camera, {}, std::nullopt);
    EXPECT_EQ(impl->focalLengthData().m_mode, MienForge::ESTIMATE_VARYING_FOCAL_LENGTH);
    // This entry is written before frame 7 becomes a key. The check below shows that setKeyframe
    // keeps it rather than overwriting it with the camera's value.
    impl->focalLengthData().m_varyingFocalLengths[7] = {900.0f, true};
    impl->setKeyframe(4, facePose());
    impl->setKeyframe(7, facePose());
    // Frame 4 had no entry, so it takes the camera's 1500 and is not fixed.
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.at(4),
              (FocalLengthData::VaryingFocalLength{1500.0f, false}));
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.at(7), (FocalLengthData::VaryingFocalLength{900.0f, true}));
    EXPECT_TRUE(impl->focalLengthFixedAt(7));
    // Setting the value keeps the entry's fixed flag. The applied projection then carries 1200 as
    // its focal length.
    impl->setFocalLengthAt(7, 1200.0f);
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.at(7),
              (FocalLengthData::VaryingFocalLength{1200.0f, true}));
    EXPECT_EQ(wn::math::getFocalLength(impl->projectionMat(7)), 1200.0f);
    impl->removeKeyframe(7);
    // Removing the keyframe erases its focal-length entry.
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.count(7), 0u);
}

TEST(MienForgeKeyframes, StaticModeAppliesOneFocalLengthKeepingTheAspect)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setKeyframe(0, facePose());
    // The mode is assigned directly, because setStaticFocalLength refuses any other mode.
    impl->focalLengthData().m_mode = MienForge::ESTIMATE_STATIC_FOCAL_LENGTH;
    impl->focalLengthData().setStaticFocalLength(2400.0f);
    const glm::mat4 original = camera.projection(0);
    const glm::mat4 applied = impl->projectionMat(0);
    EXPECT_EQ(applied[0][0], 2400.0f);
    // Only the focal element is replaced. [1][1] is scaled with it, so the ratio of [1][1] to
    // [0][0] stays the camera's.
    EXPECT_FLOAT_EQ(applied[1][1] / applied[0][0], original[1][1] / original[0][0]);

    // Leaving mode 1 for mode 2 copies the static focal length into every listed keyframe.
    impl->focalLengthData().setVaryingFocalLengthEstimation(&camera, {0, 9}, 5.0f);
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.at(0).focalLength, 2400.0f);
    EXPECT_EQ(impl->focalLengthData().m_varyingFocalLengths.at(9).focalLength, 2400.0f);
    // Otherwise the given focal length, or the camera's.
    FocalLengthData fromNone;
    // A default-constructed FocalLengthData is in neither mode, so the given 5.0 is used.
    fromNone.setVaryingFocalLengthEstimation(&camera, {0}, 5.0f);
    EXPECT_EQ(fromNone.m_varyingFocalLengths.at(0).focalLength, 5.0f);
    FocalLengthData fromCamera;
    // With no value given, frame 0's entry takes the camera's 2000 px.
    fromCamera.setVaryingFocalLengthEstimation(&camera, {0}, std::nullopt);
    EXPECT_FLOAT_EQ(fromCamera.m_varyingFocalLengths.at(0).focalLength, FOCAL_LENGTH);
}

TEST(MienForgePins, PinsAreAddedWhereTheFaceIsHitAndProjectBackOntoTheirPositions)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setKeyframe(0, facePose(0.2));
    const glm::vec2 centre = vertexPixel(camera, facePose(0.2), CENTRE_VERTEX);
    // The second pin sits a fraction of a pixel off vertex 549's pixel, so picking has to work
    // between vertices.
    const glm::vec2 other = vertexPixel(camera, facePose(0.2), CENTRE_VERTEX + 100) + glm::vec2(0.3f, -0.2f);
    const std::optional<wn::Pin> first = impl->addPin(0, centre);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->enabled());
    ASSERT_TRUE(impl->addPin(0, other));
    // pin(0, 0) compares equal to the pin that addPin returned.
    EXPECT_EQ(impl->pin(0, 0), *first);

    const std::vector<wn::ProjectedPin> projected = impl->projectedPins(0);
    ASSERT_EQ(projected.size(), 2u);
    // Surface points reproject within 0.01 px of where the pins were placed. The first pin's
    // object point lies on the neutral vertex it was aimed at.
    EXPECT_NEAR(glm::distance(projected[0].surfacePoint(), centre), 0.0f, 0.01f);
    EXPECT_NEAR(glm::distance(projected[1].surfacePoint(), other), 0.0f, 0.01f);
    EXPECT_NEAR(glm::distance(projected[0].objectPoint(), face().geo().point(CENTRE_VERTEX)), 0.0f, 1e-3f);

    // A position off the face adds nothing.
    EXPECT_FALSE(impl->addPin(0, centre + glm::vec2(1500.0f, 0.0f)));
    EXPECT_EQ(impl->pinsCount(0), 2u);

    impl->pinEnable(0, 0, false);
    EXPECT_FALSE(impl->pins(0)[0].enabled());
    // Moving the disabled pin leaves it enabled.
    impl->movePin(0, 0, {5.0f, 6.0f});
    EXPECT_EQ(impl->pin(0, 0).imgPos(), glm::vec2(5.0f, 6.0f));
    EXPECT_TRUE(impl->pin(0, 0).enabled());
    // Removing index 0 shifts the remaining pin down to index 0.
    impl->removePin(0, 0);
    EXPECT_EQ(impl->pinsCount(0), 1u);
    EXPECT_EQ(impl->pin(0, 0).imgPos(), other);
    impl->removePins(0);
    EXPECT_EQ(impl->pinsCount(0), 0u);
    // Unlike pin(), pinsCount of a frame that is not a key returns 0 instead of throwing.
    EXPECT_EQ(impl->pinsCount(42), 0u);
}

TEST(MienForgePublic, ForwardsLeavesTheCameraUntouchedAndIsNotCopyable)
{
    // The public wrapper can be neither copied nor copy-assigned.
    static_assert(!std::is_copy_constructible_v<MienForge>);
    static_assert(!std::is_copy_assignable_v<MienForge>);
    FakeCamera camera;
    camera.focalLengths[2] = 1800.0f;
    {
        MienForge forge(camera, faceData().folder);
        // The public call fails with the implementation's solveForCurrentPins message.
        EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { forge.solveForCurrentPinsThrow(2); }),
                  invalid("solveForCurrentPins", 267, "isKeyAt(currentFrame)"));
        forge.setKeyframe(2, facePose());
        EXPECT_EQ(forge.keyframes(), std::vector<int>{2});
        EXPECT_EQ(forge.projectionMat(2), camera.projection(2));
        forge.setShapeRigidity(3.0f);
        EXPECT_EQ(forge.shapeRigidity(), 3.0f);
        EXPECT_EQ(forge.masksNames(), (std::vector<std::string>{"Eyes", "Face", "Neck"}));
        EXPECT_EQ(MienForge::defaultFaceTextureColors(), MienForgeImpl::defaultFaceTextureColors());
    }
    // The fitter is destroyed at the end of the inner scope before the camera is inspected. Its
    // focal-length entry and view are unchanged, while the call count shows it was consulted.
    const int callsAfter = camera.calls;
    EXPECT_EQ(camera.focalLengths.at(2), 1800.0f);
    EXPECT_EQ(camera.viewMatrix, glm::mat4(1.0f));
    EXPECT_GT(callsAfter, 0);
}

} // namespace
} // namespace mienforge_test
