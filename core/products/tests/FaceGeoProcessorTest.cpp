// The face geometry processor over the synthetic face data: versions and models chosen from the input and
// the stored arguments, warnings, the deformed geometry against the face's closed form, caches, state
// text, copies, and failing inputs.
#include "wn/detail/FaceGeoProcessor.h"

#include "FakeInputs.h"
#include "StoredArguments.h"
#include "face_testing/MeshContents.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "face_testing/Thrown.h"
#include "mw/ScaleDetection.h"
#include "archive_testing/ArchiveText.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using enginetest::FakeGeoInput;
using face_testing::SyntheticFaceData;
using face_testing::thrownMessage;
using mw::model::FaceModelArgs;
using wn::detail::FaceGeoProcessor;

// The pairs of backslash and n are kept literally by the escaping, so the expected warning text
// holds no line breaks.
const std::string OLD_VERSION_TEXT =
    "You are using an old deformation model\\n because this node was added to this script\\n with an old version "
    "of Corvane.\\n To use our new deformation model\\n you need to create a new node.";
// The message expected whenever the stored arguments do not fit the face model.
const std::string NOT_SUPPORTED = "The present geometry is not supported in the current version of MienWatch.";

// The face data of every test, written once per process.
struct FaceData {
    // Declared before the folder member, so the temporary root exists when the folder initializer
    // writes into it.
    face_testing::TempFolder root;
    SyntheticFaceData data;
    // Member order matters here: data and root are constructed before this initializer writes the
    // face data.
    boost::filesystem::path folder{data.write(root.path()).native()};
};

FaceData const& faceData()
{
    // Built on first use and shared by every test in the process.
    static const FaceData data;
    return data;
}

wn::geo::Geo meshGeo(std::int32_t meshNumber, float scale = 1.0f)
{
    // The mesh number selects a synthetic face; the scale is applied to the copy handed back.
    wn::geo::Geo geo = faceData().data.face(meshNumber).geo();
    geo.applyScale(scale);
    return geo;
}

wn::geo::Geo twoMeshes()
{
    // A geometry with two meshes, used to fail the single-mesh check.
    wn::geo::Geo geo = meshGeo(112);
    geo.addMesh(meshGeo(113).mesh(0));
    return geo;
}

// The face's expression arguments, known in closed form.
std::vector<double> expressionArgs(unsigned variant)
{
    return faceData().data.face(112).knownExpressionArgs(variant);
}

// The input with the model's deformation (displacement plus base offset) at model scale s added, from the
// synthetic face's bumps.
std::vector<glm::dvec3> expectedDeformation(wn::geo::Geo const& input, std::vector<double> const& args, double s)
{
    face_testing::SyntheticFace const& face = faceData().data.face(112);
    const std::vector<double> identity(face.identityModel().argsCount(), 0.0);
    std::vector<glm::dvec3> points;
    for (std::uint32_t v = 0; v < input.pointsCount(); ++v) {
        // A barycentric weight of (1,0,0) on the triangle (v,v,v) lands exactly on vertex v.
        const wn::geo::SurfacePoint vertex{glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(v)};
        const glm::dvec3 base(face.geo().point(v));
        // The model's displacement from the base face, scaled by s, is added to the input point
        // rather than to the base point.
        points.push_back(glm::dvec3(input.point(v)) + s * (face.deformedPoint(vertex, identity, args) - base));
    }
    return points;
}

double largestDistance(wn::geo::Geo const& geo, std::vector<glm::dvec3> const& expected)
{
    // The loop below is bounded by both sizes, so a count mismatch shows as a failure here instead
    // of reading out of range.
    EXPECT_EQ(geo.pointsCount(), expected.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < expected.size() && i < geo.pointsCount(); ++i) {
        largest = std::max(largest, glm::length(glm::dvec3(geo.point(i)) - expected[i]));
    }
    return largest;
}

class FaceGeoProcessorTest : public testing::Test {
protected:
    // Each test gets a fresh input holding mesh 112 and its own warnings manager.
    FaceGeoProcessorTest() : input(meshGeo(112), 1) {}

    // Each processor reads the shared face-data folder and reports to this fixture's warnings
    // manager.
    FaceGeoProcessor makeProcessor() { return FaceGeoProcessor(input, faceData().folder, &warnings); }

    FakeGeoInput input;
    wn::WarningsManager warnings;
};

TEST_F(FaceGeoProcessorTest, TheDefaultMeshKeepsVersion233AndIsDeformedByTheArgumentsOfEachFrame)
{
    const FaceGeoProcessor processor = makeProcessor();
    EXPECT_EQ(processor.currentFaceVersion().number, 233);
    EXPECT_EQ(processor.faceModel().version().number, 233);
    EXPECT_EQ(processor.args().globalArgsCount(), expressionArgs(0).size());
    EXPECT_EQ(processor.args().patchArgsCount(), 0u);
    EXPECT_EQ(processor.args().version(), 233);
    EXPECT_TRUE(warnings.activeWarnings().empty());

    const double s = processor.faceModel().currentScale();
    EXPECT_NEAR(s, 1.0, 1e-5);
    const std::vector<double> zero(expressionArgs(0).size(), 0.0);
    // Frames with no keys, including negative ones, all get the zero-argument deformation at scale
    // s.
    for (const int frame : {-3, 0, 17}) {
        EXPECT_LT(largestDistance(processor.appliedArgsModelGeoAt(frame), expectedDeformation(input.geometry, zero, s)),
                  1e-4)
            << frame;
    }
    EXPECT_TRUE(warnings.activeWarnings().empty());
}

TEST_F(FaceGeoProcessorTest, KeysBlendOverFramesAndTheBoxBoundsTheDeformedGeometry)
{
    FaceGeoProcessor processor = makeProcessor();
    processor.setModelArgsAt(10, FaceModelArgs(expressionArgs(1), 0));
    processor.setModelArgsAt(20, FaceModelArgs(expressionArgs(2), 0));
    std::vector<double> between;
    // Frame 13 is 3/10 of the way from key 10 to key 20, so the blend weights are 0.7 and 0.3.
    for (std::size_t i = 0; i < expressionArgs(1).size(); ++i) {
        between.push_back(expressionArgs(1)[i] * 0.7 + expressionArgs(2)[i] * 0.3);
    }
    const double s = processor.faceModel().currentScale();
    EXPECT_LT(largestDistance(processor.appliedArgsModelGeoAt(13), expectedDeformation(input.geometry, between, s)),
              1e-4);
    // Frame 40 lies past the last key and holds key 20's arguments.
    EXPECT_LT(
        largestDistance(processor.appliedArgsModelGeoAt(40), expectedDeformation(input.geometry, expressionArgs(2), s)),
        1e-4);

    const wn::geo::Geo deformed = processor.appliedArgsModelGeoAt(13);
    glm::vec3 lo(INFINITY);
    glm::vec3 hi(-INFINITY);
    for (std::size_t i = 0; i < deformed.pointsCount(); ++i) {
        lo = glm::min(lo, deformed.point(i));
        hi = glm::max(hi, deformed.point(i));
    }
    // The box is the per-axis minimum and maximum over the deformed points at frame 13.
    EXPECT_EQ(processor.bbox(13), std::make_pair(lo, hi));
    EXPECT_EQ(processor.modelArgsAt(15).toVector(), processor.args().modelArgsAt(15.0).toVector());
}

TEST_F(FaceGeoProcessorTest, AnInputOfAnOldVersionsMeshLoadsThatVersionWithAWarning)
{
    // Mesh 107 selects version 11 and its model, and raises the old-version warning.
    input.setGeo(meshGeo(107), 2);
    const FaceGeoProcessor processor = makeProcessor();
    EXPECT_EQ(processor.currentFaceVersion().number, 11);
    EXPECT_EQ(processor.faceModel().version().number, 11);
    EXPECT_EQ(warnings.activeWarnings().at("FACEGEO_OLD_VERSION").text, OLD_VERSION_TEXT);
    EXPECT_EQ(processor.args().version(), 11);
    EXPECT_EQ(processor.args().globalArgsCount(), processor.faceModel().emotionsMods().model.argsCount());
    EXPECT_EQ(processor.args().patchArgsCount(), 0u);
    EXPECT_EQ(processor.appliedArgsModelGeoAt(0).pointsCount(), input.geometry.pointsCount());
}

TEST_F(FaceGeoProcessorTest, StoredArgumentsDecideTheVersion)
{
    // Keys of version 233 over the mesh of version 11: the deformation does not fit, every time.
    FaceGeoProcessor processor = makeProcessor();
    processor.setModelArgsAt(0, FaceModelArgs(expressionArgs(1), 0));
    input.setGeo(meshGeo(107), 2);
    // The stored keys keep version 233 even though the input now matches version 11.
    EXPECT_EQ(processor.currentFaceVersion().number, 233);
    // Repeated on purpose: the second request must fail the same way, not come from a cache as a
    // success.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(thrownMessage<wn::exceptions::MienWatchGeoInputException>([&] { processor.evaluateData(0); }),
                  NOT_SUPPORTED);
    }

    // Keys of a project saved with version 123 over the mesh that 123 and 233 share.
    input.setGeo(meshGeo(112), 3);
    FaceGeoProcessor saved = makeProcessor();
    const std::string key = FaceModelArgs(expressionArgs(1), 0).encodeToString();
    ASSERT_TRUE(saved.deserializeArgs("compat123 4 0 5 " + key));
    EXPECT_EQ(saved.currentFaceVersion().number, 123);
    EXPECT_EQ(saved.faceModel().version().number, 123);
    EXPECT_EQ(warnings.activeWarnings().at("FACEGEO_OLD_VERSION").text, OLD_VERSION_TEXT);
    EXPECT_EQ(saved.args().version(), 123);
    EXPECT_EQ(saved.args().keys().size(), 1u);

    // Keys of the oldest argument form carry version 1, which no version has: the input decides.
    FaceGeoProcessor oldest = makeProcessor();
    // Eighteen zero arguments in the oldest stored form.
    ASSERT_TRUE(oldest.deserializeArgs("mw101 5 " + stored_arguments::globalOnlyText(std::vector<double>(18, 0.0))));
    EXPECT_FALSE(oldest.args().empty());
    EXPECT_EQ(oldest.currentFaceVersion().number, 233);
}

TEST_F(FaceGeoProcessorTest, AnInputThatFailsTheCheckFailsEveryRequestUntilAGoodGeometryComes)
{
    input.setGeo(twoMeshes(), 5);
    const FaceGeoProcessor processor = makeProcessor();
    const std::string text = "input face geometry should consist of a single mesh";
    const std::vector<std::function<void()>> requests{
        [&] { processor.scaledInputGeo(); }, [&] { processor.appliedArgsModelGeoAt(0); },
        [&] { processor.currentFaceVersion(); }, [&] { processor.bbox(1); }, [&] { processor.faceModel(); }};
    for (auto const& request : requests) {
        EXPECT_EQ(thrownMessage<wn::exceptions::MienWatchGeoInputException>(request), text);
    }
    // Five failing requests cost only one fetch; the check's result for that input is reused.
    EXPECT_EQ(input.fetches, 1);
    EXPECT_EQ(warnings.activeWarnings().at("FACEGEO_INPUT_WRONG").text, text);

    input.setGeo(meshGeo(112), 6);
    // A good geometry under a new hash passes again and clears the input warning.
    EXPECT_EQ(processor.scaledInputGeo().pointsCount(), input.geometry.pointsCount());
    EXPECT_EQ(warnings.activeWarnings().count("FACEGEO_INPUT_WRONG"), 0u);

    input.setGeo(twoMeshes(), 7);
    EXPECT_THROW(processor.scaledInputGeo(), wn::exceptions::MienWatchGeoInputException);
    // One mesh of a count no version has.
    input.setGeo(face_testing::pointsGeo(std::vector<glm::vec3>(1014)), 8);
    EXPECT_EQ(thrownMessage<wn::exceptions::MienWatchGeoInputException>([&] { processor.scaledInputGeo(); }),
              "latest version of input face geometry should have 1015 vertices but provided geometry has 1014 "
              "vertices");
    EXPECT_EQ(warnings.activeWarnings().at("FACEGEO_INPUT_WRONG").text,
              "latest version of input face geometry should have 1015 vertices but provided geometry has 1014 "
              "vertices");
}

TEST_F(FaceGeoProcessorTest, WithoutGeometryEveryRefreshingOperationNeedsIt)
{
    FaceGeoProcessor processor = makeProcessor();
    // With the input's hash cleared there is no geometry. Each of the eleven operations below must
    // throw AbsentGeoException.
    input.hash.reset();
    const std::vector<std::function<void()>> requests{
        [&] { processor.scaledInputGeo(); },
        [&] { processor.appliedArgsModelGeoAt(0); },
        [&] { processor.bbox(0); },
        [&] { processor.appliedArgsModelHashAt(0); },
        [&] { processor.currentFaceVersion(); },
        [&] { processor.faceModel(); },
        [&] { processor.modelArgsAt(0); },
        [&] { processor.setModelArgsAt(0, FaceModelArgs()); },
        [&] { processor.setArgsKey(0); },
        [&] { processor.setScale(2.0f); },
        [&] { processor.evaluateInputData(); },
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(thrownMessage<wn::exceptions::AbsentGeoException>(requests[i]), "the operation requires geo") << i;
    }
    // The failed setModelArgsAt left no key behind.
    EXPECT_TRUE(processor.args().empty());
}

TEST_F(FaceGeoProcessorTest, TheUserScaleMultipliesTheInputAndTheDetectedScaleOfTheModel)
{
    // The input is 1.5 times the face's size and the user scale is 2, so the model scale expected
    // below is about 3.
    input.setGeo(meshGeo(112, 1.5f), 9);
    FaceGeoProcessor processor = makeProcessor();
    processor.setScale(2.0f);
    EXPECT_EQ(processor.getScale(), 2.0f);
    wn::geo::Geo doubled = input.geometry;
    doubled.applyScale(2.0f);
    // The scaled input is the raw input times the user scale only; the detected scale is not
    // applied to it.
    EXPECT_EQ(processor.scaledInputGeo().geoVertices(), doubled.geoVertices());

    const mw::FaceModel model =
        mw::FaceModel::instance(mw::DEFAULT_FACE_VERSION, wn::utils::NoProgressCallback(), faceData().folder.native());
    const float detected = mw::detectScale(model, input.geometry, 333);
    EXPECT_NEAR(detected, 1.5f, 1e-4f);
    EXPECT_EQ(processor.faceModel().currentScale(), 2.0f * detected);
}

TEST_F(FaceGeoProcessorTest, RemovingKeysBeforeAndAfterAFrame)
{
    FaceGeoProcessor processor = makeProcessor();
    const auto keyFrames = [&] {
        std::vector<double> frames;
        for (auto const& key : processor.args().keys()) {
            frames.push_back(key.first);
        }
        return frames;
    };
    const auto setKeys = [&] {
        processor.removeAllArgsKeys();
        for (const int frame : {10, 15, 20}) {
            processor.setModelArgsAt(frame, FaceModelArgs(expressionArgs(frame), 0));
        }
    };
    setKeys();
    // removeArgsKeyBefore(20) drops keys 10 and 15 and keeps 20, so the bound itself is excluded.
    processor.removeArgsKeyBefore(20);
    EXPECT_EQ(keyFrames(), (std::vector<double>{20.0}));
    setKeys();
    processor.removeArgsKeyAfter(10);
    EXPECT_EQ(keyFrames(), (std::vector<double>{10.0}));
    setKeys();
    processor.removeArgsKey(15);
    EXPECT_EQ(keyFrames(), (std::vector<double>{10.0, 20.0}));
    setKeys();
    // The range is inclusive at both ends: 11 to 20 removes 15 and 20.
    processor.removeArgsKey(11, 20);
    EXPECT_EQ(keyFrames(), (std::vector<double>{10.0}));
    setKeys();
    // A reversed range removes nothing, and so do the bounds beyond every key just below.
    processor.removeArgsKey(20, 11);
    EXPECT_EQ(keyFrames(), (std::vector<double>{10.0, 15.0, 20.0}));
    processor.removeArgsKeyBefore(INT32_MIN);
    processor.removeArgsKeyAfter(INT32_MAX);
    EXPECT_EQ(keyFrames(), (std::vector<double>{10.0, 15.0, 20.0}));

    // A key made where a blend holds stores the blend.
    processor.setArgsKey(12);
    EXPECT_EQ(processor.args().keys().at(12.0).toVector(), processor.args().modelArgsAt(12.0).toVector());
    EXPECT_EQ(keyFrames(), (std::vector<double>{10.0, 12.0, 15.0, 20.0}));
}

// The fetch, the scaled input and the deformation are each computed once for their key.
TEST_F(FaceGeoProcessorTest, EachDerivedResultIsComputedOncePerKey)
{
    FaceGeoProcessor processor = makeProcessor();
    processor.appliedArgsModelGeoAt(0);
    processor.appliedArgsModelGeoAt(0);
    processor.bbox(0);
    processor.scaledInputGeo();
    EXPECT_EQ(input.fetches, 1);
    EXPECT_EQ(processor.scaledInputsCount(), 1u);
    EXPECT_EQ(processor.deformationsCount(), 1u);

    // Frames without keys hold the same arguments: the same key.
    processor.appliedArgsModelGeoAt(7);
    EXPECT_EQ(processor.deformationsCount(), 1u);

    processor.setModelArgsAt(7, FaceModelArgs(expressionArgs(1), 0));
    processor.appliedArgsModelGeoAt(7);
    processor.appliedArgsModelGeoAt(7);
    EXPECT_EQ(processor.deformationsCount(), 2u);

    // Setting the scale makes a new scaled input right away, before any geometry is asked for.
    processor.setScale(1.25f);
    EXPECT_EQ(processor.scaledInputsCount(), 2u);
    processor.appliedArgsModelGeoAt(7);
    processor.appliedArgsModelGeoAt(7);
    EXPECT_EQ(processor.deformationsCount(), 3u);

    // Both zeros of the scale are one key.
    processor.setScale(0.0f);
    processor.setScale(-0.0f);
    // Setting 0.0 and then -0.0 adds only one scaled input.
    EXPECT_EQ(processor.scaledInputsCount(), 3u);
    processor.setScale(1.25f);
    // Returning to 1.25 builds a new scaled input; the earlier one for 1.25 is not reused.
    EXPECT_EQ(processor.scaledInputsCount(), 4u);

    input.setGeo(meshGeo(112, 1.1f), 11);
    processor.appliedArgsModelGeoAt(7);
    processor.appliedArgsModelGeoAt(7);
    processor.scaledInputGeo();
    // A new input hash costs one more fetch and one new scaled input and deformation, however
    // often they are then read.
    EXPECT_EQ(input.fetches, 2);
    EXPECT_EQ(processor.scaledInputsCount(), 5u);
    EXPECT_EQ(processor.deformationsCount(), 4u);
}

std::uint64_t combine(std::uint64_t s, std::uint64_t h)
{
    // Folds h into the running value s. The test chains it in the same order as the processor to
    // predict its key.
    return s ^ (h + 2654435769u + (s << 6) + (s >> 2));
}

TEST_F(FaceGeoProcessorTest, TheDeformationKeyFoldsInputVersionModelScaleAndArguments)
{
    FaceGeoProcessor processor = makeProcessor();
    // A negative user scale still gives a model scale, and its float bits are folded in as they
    // are.
    processor.setScale(-0.5f);
    std::vector<double> args = expressionArgs(3);
    args[1] = -0.0;
    processor.setModelArgsAt(4, FaceModelArgs(args, 0));

    std::uint64_t argsValue = 0;
    for (const double x : args) {
        // A zero of either sign is folded as 0, so -0.0 and 0.0 give the same key.
        argsValue = combine(argsValue, x == 0.0 ? 0u : std::bit_cast<std::uint64_t>(x));
    }
    const float scale = processor.faceModel().currentScale();
    // The chain folds, in order, the fixture input's 1, version 233, the model scale's bits, and
    // the folded arguments.
    std::uint64_t expected = combine(0, 1);
    expected = combine(expected, 233);
    expected = combine(expected, std::bit_cast<std::uint32_t>(scale));
    expected = combine(expected, argsValue);
    EXPECT_EQ(processor.appliedArgsModelHashAt(4).getValue(), expected);

    // Both zeros of an argument give one key.
    args[1] = 0.0;
    processor.setModelArgsAt(5, FaceModelArgs(args, 0));
    EXPECT_EQ(processor.appliedArgsModelHashAt(5), processor.appliedArgsModelHashAt(4));
}

// Arguments of other counts than the model's fail on every request of that frame, not only the first.
TEST_F(FaceGeoProcessorTest, ArgumentsThatDoNotFitTheModelFailEveryRequest)
{
    FaceGeoProcessor processor = makeProcessor();
    // Two global arguments do not match the model's count.
    processor.setModelArgsAt(3, FaceModelArgs::zero(2, 0));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(
            thrownMessage<wn::exceptions::MienWatchGeoInputException>([&] { processor.appliedArgsModelGeoAt(3); }),
            NOT_SUPPORTED);
    }
    // Making a key from the unfitting arguments fails as well.
    EXPECT_EQ(thrownMessage<wn::exceptions::MienWatchGeoInputException>([&] { processor.setArgsKey(3); }),
              NOT_SUPPORTED);
    // Once the bad key is gone, the frame falls back to the default deformation.
    processor.removeArgsKey(3);
    EXPECT_EQ(processor.appliedArgsModelGeoAt(3).pointsCount(), input.geometry.pointsCount());
}

TEST_F(FaceGeoProcessorTest, EmptyArgumentTextGivesAnEmptyStorageOfTheModelsCounts)
{
    FaceGeoProcessor processor = makeProcessor();
    processor.setModelArgsAt(1, FaceModelArgs(expressionArgs(1), 0));
    // An empty text reads as success and leaves an empty storage sized for the current model.
    EXPECT_TRUE(processor.deserializeArgs(""));
    EXPECT_TRUE(processor.args().empty());
    EXPECT_EQ(processor.args().globalArgsCount(), expressionArgs(0).size());
    EXPECT_EQ(processor.args().patchArgsCount(), 0u);
    EXPECT_EQ(processor.args().version(), 233);
}

TEST_F(FaceGeoProcessorTest, TheStateTextHoldsFolderArgumentsAndScaleAndReadsBack)
{
    FaceGeoProcessor processor = makeProcessor();
    processor.setModelArgsAt(2, FaceModelArgs(expressionArgs(1), 0));
    processor.setScale(1.5f);
    const std::string args = processor.serializeArgs();
    const std::string folder = faceData().folder.string();
    const std::string text = processor.serialize();
    // The state text is two leading numbers, then the folder and the argument text each behind its
    // length, then the scale in scientific form; the archive version is masked out.
    EXPECT_EQ(testsupport::maskArchiveVersion(text),
              testsupport::archiveText("0 0 " + std::to_string(folder.size()) + " " + folder + " " +
                                       std::to_string(args.size()) + " " + args + " 1.500000000e+00"));

    FaceGeoProcessor restored = makeProcessor();
    ASSERT_TRUE(restored.deserialize(text));
    EXPECT_EQ(restored.serializeArgs(), args);
    EXPECT_EQ(restored.getScale(), 1.5f);
    EXPECT_EQ(restored.dataBasePath(), faceData().folder);
    EXPECT_EQ(restored.faceModel().currentScale(), processor.faceModel().currentScale());
    EXPECT_EQ(restored.appliedArgsModelGeoAt(2).geoVertices(), processor.appliedArgsModelGeoAt(2).geoVertices());
}

// A project saved elsewhere names a folder that is not here: face data stays read from the host's folder.
TEST_F(FaceGeoProcessorTest, ReadingAStateKeepsTheProcessorsOwnFolder)
{
    FaceGeoProcessor saved = makeProcessor();
    saved.setModelArgsAt(2, FaceModelArgs(expressionArgs(1), 0));
    std::string text = saved.serialize();
    const std::string folder = faceData().folder.string();
    const std::string elsewhere = "/elsewhere/face_data";
    // Swaps the saved folder and its length prefix for a path that does not exist here.
    text.replace(text.find(std::to_string(folder.size()) + " " + folder),
                 std::to_string(folder.size()).size() + 1 + folder.size(),
                 std::to_string(elsewhere.size()) + " " + elsewhere);

    input.setGeo(meshGeo(107), 12);
    FaceGeoProcessor restored = makeProcessor();
    ASSERT_TRUE(restored.deserialize(text));
    EXPECT_EQ(restored.dataBasePath(), faceData().folder);
    EXPECT_EQ(restored.args().keys().size(), 1u);
    // The input of version 11 is checked and measured in the processor's folder.
    restored.removeAllArgsKeys();
    EXPECT_EQ(restored.faceModel().version().number, 11);
    // A new save again names the processor's own folder, not the one that was read.
    EXPECT_NE(restored.serialize().find(folder), std::string::npos);
}

// Every cut before the last number is refused with false; nothing is thrown. Only a cut inside the final
// scale can still read as a number.
TEST_F(FaceGeoProcessorTest, AStateTextCutAnywhereIsRefused)
{
    FaceGeoProcessor processor = makeProcessor();
    processor.setModelArgsAt(2, FaceModelArgs(expressionArgs(1), 0));
    processor.setModelArgsAt(9, FaceModelArgs(expressionArgs(2), 0));
    processor.setScale(1.5f);
    const std::string text = processor.serialize();
    // The final scale begins after the last space. A prefix ending inside it, such as "1.5", can
    // still parse as a number.
    const std::size_t scaleStart = text.rfind(' ') + 1;
    FaceGeoProcessor target = makeProcessor();
    for (std::size_t length = 0; length < text.size(); ++length) {
        const bool read = target.deserialize(text.substr(0, length));
        // Any prefix that ends at or before the start of the scale must be refused.
        EXPECT_TRUE(!read || length > scaleStart) << length;
    }
    EXPECT_TRUE(target.deserialize(text));
    EXPECT_EQ(target.serializeArgs(), processor.serializeArgs());
}

// A damaged length in front of the folder or the argument text claims more than the text holds: the state
// is refused at once, without sizing anything to the claim.
TEST_F(FaceGeoProcessorTest, AClaimedTextLengthBeyondTheStateIsRefused)
{
    FaceGeoProcessor processor = makeProcessor();
    processor.setModelArgsAt(2, FaceModelArgs(expressionArgs(1), 0));
    const std::string folder = faceData().folder.string();
    const std::string args = processor.serializeArgs();
    const std::string text = processor.serialize();
    for (std::string const& field : {std::to_string(folder.size()) + " " + folder, std::to_string(args.size()) + " " + args}) {
        for (char const* claim : {"3000000000", "4294967296000", "18446744073709551615"}) {
            std::string damaged = text;
            const std::size_t at = damaged.find(field);
            ASSERT_NE(at, std::string::npos);
            // field.find(' ') is the length of the digits, so only the claimed length is replaced
            // and the text after it stays the same.
            damaged.replace(at, field.find(' '), claim);
            FaceGeoProcessor target = makeProcessor();
            // Each oversized claim must be refused, whether or not it fits in 32 bits.
            EXPECT_FALSE(target.deserialize(damaged)) << claim;
        }
    }
}

TEST_F(FaceGeoProcessorTest, ResetGivesANewProcessorOverTheSameInputFolderAndWarnings)
{
    FaceGeoProcessor processor = makeProcessor();
    processor.setModelArgsAt(2, FaceModelArgs(expressionArgs(1), 0));
    processor.setScale(3.0f);
    // Reset drops the keys and the user scale but keeps the input, folder and warnings manager.
    processor.reset();
    EXPECT_TRUE(processor.args().empty());
    EXPECT_EQ(processor.getScale(), 1.0f);
    EXPECT_EQ(&processor.input(), &input);
    EXPECT_EQ(processor.dataBasePath(), faceData().folder);
    input.setGeo(meshGeo(107), 13);
    // After the reset the version is chosen from the input again: mesh 107 gives 11, with its
    // warning.
    EXPECT_EQ(processor.faceModel().version().number, 11);
    EXPECT_EQ(warnings.activeWarnings().count("FACEGEO_OLD_VERSION"), 1u);
}

// The copy reads the folder it holds itself and warns through the manager it copied, after the source
// is gone (the sanitize build shows any read of the source).
TEST_F(FaceGeoProcessorTest, AnAssignedProcessorOutlivesItsSource)
{
    face_testing::TempFolder otherRoot;
    const boost::filesystem::path otherFolder(faceData().data.write(otherRoot.path()).native());
    FakeGeoInput otherInput(meshGeo(112), 21);
    wn::WarningsManager otherWarnings;

    FaceGeoProcessor processor = makeProcessor();
    {
        auto source = std::make_unique<FaceGeoProcessor>(otherInput, otherFolder, &otherWarnings);
        // Copy assignment from a source that is destroyed when the inner scope ends.
        processor = *source;
    }
    EXPECT_EQ(processor.dataBasePath(), otherFolder);
    EXPECT_EQ(&processor.input(), &otherInput);
    otherInput.setGeo(twoMeshes(), 22);
    // The copy fetches from the other input and reports to the other manager, which the next check
    // confirms.
    EXPECT_THROW(processor.scaledInputGeo(), wn::exceptions::MienWatchGeoInputException);
    EXPECT_EQ(otherWarnings.activeWarnings().count("FACEGEO_INPUT_WRONG"), 1u);
    otherInput.setGeo(meshGeo(107), 23);
    EXPECT_EQ(processor.faceModel().version().number, 11);
    EXPECT_EQ(otherWarnings.activeWarnings().count("FACEGEO_OLD_VERSION"), 1u);
    // The fixture's own manager receives nothing from the copy.
    EXPECT_TRUE(warnings.activeWarnings().empty());

    // Copy construction also keeps the folder taken over from the source.
    const FaceGeoProcessor copy(processor);
    EXPECT_EQ(copy.dataBasePath(), otherFolder);
}

} // namespace
