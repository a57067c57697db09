// The face tracker's project state: what reads back, the archive's field forms, refused texts and what
// a failed restore leaves, and the warnings manager the geometry processor reports to across restores.
#include "MienWatchFixture.h"
#include "MienWatchStateEdits.h"

#include "StoredArguments.h"
#include "archive_testing/ArchiveText.h"
#include "wn/Exceptions.h"
#include "wn/detail/SolidWatchDefaultStorage.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace mienwatchtest;
using wn::FocalLengthMode;
using wn::detail::MienWatchImpl;

// A host's store: its reset leaves its results.
class HostStore : public enginetest::RecordingResultsStorage {
public:
    void reset() override {}
};

// Keyframes 5 and 12 with expressions, two pins, and every setting away from its default.
void setUp(MienWatchImpl& tracker, Clip const& clip)
{
    tracker.setFocalLengthMode(FocalLengthMode::ZOOM_FOCAL_LENGTH);
    tracker.setTrackFocalLength(true);
    tracker.setExpression(5, mw::model::FaceModelArgs(expressionArgs(1), 0));
    tracker.setKeyframe(5, facePose());
    tracker.setKeyframe(12, facePose(20.0f));
    wn::geo::Geo const& face = tracker.appliedArgsModelGeoAt(5);
    const glm::vec3 middle = face.point(boxOf(face).middleVertex);
    for (glm::vec2 offset : {glm::vec2(0.0f), glm::vec2(15.0f, 10.0f)}) {
        const glm::vec2 at = project(clip.camera.defaultProjection, glm::mat4(1.0f), facePose(), middle) + offset;
        EXPECT_TRUE(tracker.addPin(5, at));
    }
    tracker.setRigidity(2.5f);
    tracker.setBlinkingLocked(true);
    tracker.setSmoothingDepthCoeff(0.1f);
    tracker.setSmoothingXYTranslationsCoeff(0.2f);
    tracker.setSmoothingRotationsCoeff(0.3f);
    tracker.setSmoothingFocalLengthCoeff(0.4f);
    tracker.setSmoothingFaceArgsCoeff(0.5f);
    tracker.setIgnoredFaces(wn::geo::FaceIdSet({3, 7}));
    tracker.setAutomaticFarAndNear(true);
}

TEST(MienWatchState, EverySettingOfAProjectReadsBackAndTheUnstoredOnesReturnToDefaults)
{
    Clip clip;
    const auto written = clip.trackerOver(nullptr);
    setUp(*written, clip);
    const std::string text = written->serialize();

    const auto read = clip.trackerOver(nullptr);
    ASSERT_TRUE(read->deserialize(text));
    EXPECT_EQ(read->keyframes(), (std::vector<int>{5, 12}));
    EXPECT_EQ(read->pinsCount(), 2u);
    EXPECT_EQ(read->pins(5), written->pins(5));
    EXPECT_EQ(read->modelMat(12), facePose(20.0f));
    EXPECT_EQ(read->rigidity(), 2.5f);
    EXPECT_TRUE(read->blinkingLocked());
    EXPECT_FALSE(read->neckMovementLocked());
    EXPECT_EQ(read->focalLengthMode(), FocalLengthMode::ZOOM_FOCAL_LENGTH);
    EXPECT_TRUE(read->trackFocalLength());
    EXPECT_EQ(read->getSmoothingDepthCoeff(), 0.1f);
    EXPECT_EQ(read->getSmoothingXYTranslationsCoeff(), 0.2f);
    EXPECT_EQ(read->getSmoothingRotationsCoeff(), 0.3f);
    EXPECT_EQ(read->getSmoothingFocalLengthCoeff(), 0.4f);
    EXPECT_EQ(read->getSmoothingFaceArgsCoeff(), 0.0f); // no field holds it
    EXPECT_EQ(std::set<std::uint64_t>(read->ignoredFaces().begin(), read->ignoredFaces().end()),
              (std::set<std::uint64_t>{3, 7}));
    EXPECT_TRUE(read->getAutomaticFarAndNear());
    EXPECT_EQ(read->expression(5).toVector(), written->expression(5).toVector());
    EXPECT_EQ(read->faceGeoProcessor().args().keys().size(), 2u);
}

// A smoothing coefficient that is not finite would be written to the state text as a token no reader
// takes, and would turn every result of a run into NaN: each setter refuses it and keeps its value, and
// any finite value is taken and reads back.
TEST(MienWatchState, SmoothingCoefficientsTheTextCannotHoldAreRefusedAndTheOthersReadBack)
{
    struct Coefficient {
        char const* setter;
        void (MienWatchImpl::*set)(float);
        float (MienWatchImpl::*get)() const;
    };
    const Coefficient coefficients[] = {
        {"setSmoothingDepthCoeff", &MienWatchImpl::setSmoothingDepthCoeff, &MienWatchImpl::getSmoothingDepthCoeff},
        {"setSmoothingXYTranslationsCoeff", &MienWatchImpl::setSmoothingXYTranslationsCoeff,
         &MienWatchImpl::getSmoothingXYTranslationsCoeff},
        {"setSmoothingRotationsCoeff", &MienWatchImpl::setSmoothingRotationsCoeff,
         &MienWatchImpl::getSmoothingRotationsCoeff},
        {"setSmoothingFocalLengthCoeff", &MienWatchImpl::setSmoothingFocalLengthCoeff,
         &MienWatchImpl::getSmoothingFocalLengthCoeff},
        {"setSmoothingFaceArgsCoeff", &MienWatchImpl::setSmoothingFaceArgsCoeff,
         &MienWatchImpl::getSmoothingFaceArgsCoeff},
    };
    const float infinity = std::numeric_limits<float>::infinity();
    Clip clip;
    const auto tracker = clip.trackerOver(nullptr);
    for (Coefficient const& c : coefficients) {
        ((*tracker).*c.set)(0.25f);
        for (float refused : {std::numeric_limits<float>::quiet_NaN(), infinity, -infinity}) {
            try {
                ((*tracker).*c.set)(refused);
                ADD_FAILURE() << c.setter << " took " << refused;
            } catch (std::invalid_argument const& error) {
                const std::string text = error.what();
                EXPECT_NE(text.find(std::string("\"") + c.setter + "\""), std::string::npos) << text;
                EXPECT_NE(text.find("(std::isfinite(value)) is false"), std::string::npos) << text;
            }
            EXPECT_EQ(((*tracker).*c.get)(), 0.25f) << c.setter;
        }
    }
    for (float taken : {std::numeric_limits<float>::max(), -3e38f, 1e-45f}) {
        for (Coefficient const& c : coefficients) {
            ((*tracker).*c.set)(taken);
        }
        const auto read = clip.trackerOver(nullptr);
        ASSERT_TRUE(read->deserialize(tracker->serialize())) << taken;
        EXPECT_EQ(read->serialize(), tracker->serialize());
        EXPECT_EQ(read->getSmoothingRotationsCoeff(), taken);
    }
}

TEST(MienWatchState, TheArchiveHoldsTheFieldsInOrderWithBoostsOptional)
{
    Clip clip;
    clip.store->serializeAnswer = "STORE";
    const auto tracker = clip.tracker();
    const std::string processorState = tracker->faceGeoProcessor().serialize();
    const std::string text = testsupport::maskArchiveVersions(tracker->serialize());
    // Class header (tracking 0, version 1), then the processor's text first.
    const std::string head = testsupport::maskArchiveVersions(
        "22 serialization::archive 18 0 1 " + std::to_string(processorState.size()) + " " + processorState);
    EXPECT_EQ(text.substr(0, head.size()), head);
    // After the store's text: patch model off and its four kept weights; the locks; the rigidities; the
    // focal-length tracking flag present and false in Boost's optional form (class header "0 1", then
    // presence and value); culling on; four smoothing coefficients; six free degrees; no faces; the
    // surface-mask and plane flags.
    const std::string expected =
        " 5 STORE 0 1.00000000000000008e-05 8.00000000000000017e-02 1.00000000000000000e+00 "
        "0.00000000000000000e+00 0 0 1.000000000e+00 1.000000000e+00 1.000000000e+00 0 1 1 0 1 0.000000000e+00 "
        "0.000000000e+00 0.000000000e+00 0.000000000e+00 6 0 0 0 0 0 0 0 0 0 0\n";
    ASSERT_GT(text.size(), expected.size());
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

TEST(MienWatchState, RefusedTextsLeaveAnEmptyTrackerAndOnlyAResettableStoreEmptied)
{
    Clip clip;
    const auto source = clip.trackerOver(nullptr);
    setUp(*source, clip);
    const std::string good = source->serialize();
    std::string versionZero = good;
    versionZero.replace(versionZero.find(" 0 1 "), 5, " 0 0 ");
    std::string versionTwo = good;
    versionTwo.replace(versionTwo.find(" 0 1 "), 5, " 0 2 ");
    std::string damagedProcessor = good;
    damagedProcessor.replace(damagedProcessor.find("serialization::archive", 30), 6, "SERIAL");
    std::string sevenDofs = good;
    sevenDofs.replace(sevenDofs.rfind(" 6 0 0 0 0 0 0 "), 15, " 7 0 0 0 0 0 0 0 ");
    // The processor's own text, well framed, claiming a folder of 2^64 - 1 bytes.
    const std::string processorState = source->faceGeoProcessor().serialize();
    const std::string folder = faceData().folder.string();
    std::string hugeFolder = processorState;
    hugeFolder.replace(hugeFolder.find(std::to_string(folder.size()) + " " + folder),
                       std::to_string(folder.size()).size(), "18446744073709551615");
    // The processor's argument text with a last digit that is not hex, at the same length.
    const std::string argsText = source->faceGeoProcessor().args().serialize();
    std::string undecodableArgs = good;
    undecodableArgs[good.find(argsText) + argsText.size() - 1] = 'G';
    std::string hugeFolderClaim = good;
    hugeFolderClaim.replace(good.find(std::to_string(processorState.size()) + " " + processorState),
                            std::to_string(processorState.size()).size() + 1 + processorState.size(),
                            std::to_string(hugeFolder.size()) + " " + hugeFolder);

    for (std::string const& text :
         {std::string(), versionZero, versionTwo, damagedProcessor, sevenDofs, undecodableArgs, hugeFolderClaim}) {
        for (bool hostStore : {false, true}) {
            Clip target;
            const auto tracker = target.trackerOver(hostStore ? std::make_shared<HostStore>() : nullptr);
            setUp(*tracker, target);
            EXPECT_FALSE(tracker->deserialize(text)) << text.substr(0, 40);
            EXPECT_EQ(tracker->keyframesCount(), 0u);
            EXPECT_EQ(tracker->pinsCount(), 0u);
            EXPECT_TRUE(tracker->faceGeoProcessor().args().keys().empty());
            EXPECT_EQ(tracker->rigidity(), 1.0f);
            EXPECT_EQ(tracker->trackframes().empty(), !hostStore);
        }
    }
}

// A results store whose static focal length gives a projection, or an inverse of it, that is not finite
// refuses the whole state, with the tracker's own store or a host's.
TEST(MienWatchState, AFocalLengthThatDoesNotProjectIsRefused)
{
    Clip clip;
    const auto source = clip.trackerOver(nullptr);
    source->setFocalLengthMode(FocalLengthMode::STATIC_FOCAL_LENGTH);
    source->setStaticFocalLength(1234.5f);
    const std::string good = source->serialize();
    const std::string stored = "1.234500000e+03"; // each value below is as wide
    ASSERT_NE(good.find(stored), std::string::npos);
    ASSERT_EQ(good.find(stored), good.rfind(stored));
    for (char const* value : {"3.000000000e+38", "1.401298464e-45", "0.000000000e+00", "-5.00000000e+00"}) {
        std::string text = good;
        text.replace(text.find(stored), stored.size(), value);
        const auto tracker = clip.trackerOver(nullptr);
        EXPECT_FALSE(tracker->deserialize(text)) << value;
        EXPECT_EQ(tracker->focalLengthMode(), FocalLengthMode::CAMERA_FOCAL_LENGTH) << value;
    }
    const auto tracker = clip.trackerOver(nullptr);
    ASSERT_TRUE(tracker->deserialize(good));
    EXPECT_EQ(tracker->getFocalLength(3), 1234.5f);
}

// A text holding a rigidity outside the setters' range, or a weight of the patch solve outside the range
// the face fitter's shape rigidity gives it (the face tracker has no setter of them), is refused and leaves
// the tracker as new; the range's ends are read. Each range is written out here.
TEST(MienWatchState, RigiditiesAndPatchWeightsOutsideTheirRangesAreRefused)
{
    Clip clip;
    const std::string good = clip.trackerOver(nullptr)->serialize();
    // The patch switch, the four stored patch weights, the two locks and the three rigidities.
    const std::vector<std::string> settings{"0",
                                            "1.00000000000000008e-05",
                                            "8.00000000000000017e-02",
                                            "1.00000000000000000e+00",
                                            "0.00000000000000000e+00",
                                            "0",
                                            "0",
                                            "1.000000000e+00",
                                            "1.000000000e+00",
                                            "1.000000000e+00"};
    const auto joined = [](std::vector<std::string> const& tokens) {
        std::string text;
        for (std::string const& token : tokens) {
            text += " " + token;
        }
        return text + " ";
    };
    const std::size_t at = good.find(joined(settings));
    ASSERT_NE(at, std::string::npos);
    const double lowest = static_cast<double>(0.001f);
    const struct {
        char const* name;
        std::size_t token;
        double min;
        double max;
    } fields[] = {
        {"regularization", 1, 5.1e-7 * std::pow(3.47682116, lowest), 5.1e-7 * std::pow(3.47682116, 25.0)},
        {"overlap weight", 2, 0.01943416 * std::pow(1.80610609, lowest), 0.01943416 * std::pow(1.80610609, 25.0)},
        {"pin weight", 3, 0.001f, 1000.0f},
        {"ray-point weight", 4, 0.0, 1000.0f},
        {"rigidity", 7, 0.001f, 1000.0f},
        {"blinking rigidity", 8, 0.001f, 1000.0f},
        {"neck movement rigidity", 9, 0.001f, 1000.0f},
    };
    for (auto const& field : fields) {
        for (double value : {3e38, double(std::numeric_limits<float>::max()), 1e-45, 0.0, -5.0, field.min, field.max}) {
            char written[40];
            std::snprintf(written, sizeof written, "%.17e", value);
            std::vector<std::string> edited = settings;
            edited[field.token] = written;
            std::string text = good;
            text.replace(at, joined(settings).size(), joined(edited));
            const bool inside = field.min <= value && value <= field.max;
            const auto tracker = clip.trackerOver(nullptr);
            tracker->setRigidity(5.0f);
            EXPECT_EQ(tracker->deserialize(text), inside) << field.name << " " << written;
            if (!inside) {
                EXPECT_EQ(tracker->rigidity(), 1.0f) << field.name << " " << written;
                EXPECT_EQ(tracker->patchModelSolverParams(), mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
            }
        }
    }
}

// The face tracker's expressions come from its solve and from merging a track's two passes, which may bend
// them past the solver's bounds; its patch arguments from the regularised patch solve. Neither has a range
// of its own and both are held within 100: a text holding one beyond, or not finite, is refused and leaves
// the tracker as new; the limit itself is read and gives a finite face.
TEST(MienWatchState, ExpressionArgumentsBeyondTheirLimitAreRefused)
{
    Clip clip(expressionPatchesFolder());
    const auto source = clip.trackerOver(nullptr);
    const std::size_t expressionCount = source->faceModel().emotionsMods().model.argsCount();
    const std::uint64_t patchCount = source->faceModel().expressionPatchModel().argsCount();
    ASSERT_GT(patchCount, 0u);
    mw::model::FaceModelArgs key(expressionArgs(1), patchCount);
    key.patch()[3] = 0.5;
    source->setExpression(5, key);
    source->setKeyframe(5, facePose());
    const std::string good = source->serialize();
    mw::pt::ModelArgsAnimatedStorage const& written = source->faceGeoProcessor().args();
    const std::string stored = written.serialize();
    ASSERT_EQ(good.find(stored), good.rfind(stored));
    const struct {
        char const* name;
        std::size_t index;
    } kinds[] = {{"expression", 1}, {"expression patch", expressionCount + 3}};
    for (auto const& kind : kinds) {
        for (stored_arguments::LimitCase const& c : stored_arguments::casesAround(100.0)) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(c.value));
            std::string text = good;
            text.replace(good.find(stored), stored.size(),
                         stored_arguments::withValue(written, 5.0, kind.index, c.value));
            const auto tracker = clip.trackerOver(nullptr);
            tracker->setKeyframe(7, facePose());
            ASSERT_EQ(tracker->deserialize(text), c.read);
            if (!c.read) {
                EXPECT_EQ(tracker->keyframesCount(), 0u);
                EXPECT_TRUE(tracker->faceGeoProcessor().args().keys().empty());
                continue;
            }
            EXPECT_TRUE(
                stored_arguments::faceIsFinite(tracker->appliedArgsModelGeoAt(5), clip.camera.defaultProjection));
        }
    }
}

// The face is drawn at the scale and a reposition divides by it: a processor text whose scale is zero,
// subnormal or not finite refuses the whole state, and the tracker keeps a usable scale.
TEST(MienWatchState, AScaleOfZeroSubnormalOrNotFiniteIsRefused)
{
    Clip clip;
    const auto source = clip.trackerOver(nullptr);
    source->setScale(2.5f);
    const std::string good = source->serialize();
    const std::string processorState = source->faceGeoProcessor().serialize();
    const std::string framed = std::to_string(processorState.size()) + " " + processorState;
    ASSERT_NE(good.find(framed), std::string::npos);
    for (char const* scale : {"0.000000000e+00", "-0.000000000e+00", "1.000000000e-40", "nan", "inf"}) {
        std::string processor = processorState;
        processor.replace(processor.rfind("2.500000000e+00"), 15, scale);
        std::string text = good;
        text.replace(text.find(framed), framed.size(), std::to_string(processor.size()) + " " + processor);
        const auto tracker = clip.trackerOver(nullptr);
        EXPECT_FALSE(tracker->deserialize(text)) << scale;
        EXPECT_EQ(tracker->getScale(), 1.0f) << scale;
    }
}

// The expressions and their patches within the limits stored ones keep, times the scale, leave a face of
// which every value computed stays finite only up to a scale the face's parts set: ordinary scales read
// back, and at the largest scale the setter takes a face with every argument at its limit, either way, is
// finite. A text holding a scale above it is read, as one written before a larger face came would be, and
// the face is refused as input until a scale that fits is set.
TEST(MienWatchState, AScaleThatTakesTheFaceAtItsArgumentsLimitsOutOfRangeIsRefused)
{
    Clip clip(expressionPatchesFolder());
    for (float scale : {0.001f, 1000.0f, -1000.0f}) {
        const auto source = clip.trackerOver(nullptr);
        source->setScale(scale);
        const auto tracker = clip.trackerOver(nullptr);
        ASSERT_TRUE(tracker->deserialize(source->serialize())) << scale;
        EXPECT_EQ(tracker->getScale(), scale);
        EXPECT_EQ(tracker->serialize(), source->serialize());
    }

    const auto source = clip.trackerOver(nullptr);
    const auto takes = [&](float scale) {
        try {
            source->setScale(scale);
            return true;
        } catch (std::invalid_argument const&) {
            return false;
        }
    };
    float below = 1000.0f;
    float above = 1e10f;
    while (std::nextafter(below, above) != above) {
        const float middle = std::sqrt(below) * std::sqrt(above);
        const float probe = middle > below && middle < above ? middle : std::nextafter(below, above);
        (takes(probe) ? below : above) = probe;
    }
    ASSERT_TRUE(takes(below));
    EXPECT_GT(below, 1e4f);
    const std::string atTheLargest = source->serialize();

    for (double sign : {1.0, -1.0}) {
        const auto tracker = clip.trackerOver(nullptr);
        ASSERT_TRUE(tracker->deserialize(atTheLargest));
        mw::model::FaceModelArgs limits = tracker->expression(5);
        for (std::size_t i = 0; i < limits.totalArgsCount(); ++i) {
            limits[i] = sign * 100.0;
        }
        tracker->setExpression(5, limits);
        tracker->setKeyframe(5, facePose());
        EXPECT_TRUE(stored_arguments::faceIsFinite(tracker->appliedArgsModelGeoAt(5), clip.camera.defaultProjection))
            << sign;
        const auto restored = clip.trackerOver(nullptr);
        EXPECT_TRUE(restored->deserialize(tracker->serialize())) << sign;
    }

    std::string text = atTheLargest;
    const std::string written = archiveFloat(below);
    text.replace(text.rfind(written), written.size(), archiveFloat(above));
    const auto tracker = clip.trackerOver(nullptr);
    ASSERT_TRUE(tracker->deserialize(text));
    EXPECT_EQ(tracker->getScale(), above);
    EXPECT_THROW(tracker->appliedArgsModelGeoAt(5), wn::exceptions::MienWatchGeoInputException);
    EXPECT_EQ(tracker->serialize(), text);
    tracker->setScale(below);
    EXPECT_TRUE(stored_arguments::faceIsFinite(tracker->appliedArgsModelGeoAt(5), clip.camera.defaultProjection));
}

// A scale is taken for the host's face of its time: a larger face arriving later is refused as input until
// it fits the scale, and nothing the tracker holds changes; what the tracker writes meanwhile reads back.
TEST(MienWatchState, ALargerFaceFromTheHostIsRefusedWhileItDoesNotFitTheScale)
{
    Clip clip;
    const auto tracker = clip.trackerOver(nullptr);
    tracker->setScale(1e6f);
    tracker->setKeyframe(4, facePose());
    const std::string before = tracker->serialize();
    wn::geo::Geo larger = meshGeo(112);
    larger.applyScale(1e4f);
    clip.geo.setGeo(larger, 2);
    EXPECT_THROW(tracker->appliedArgsModelGeoAt(4), wn::exceptions::MienWatchGeoInputException);
    EXPECT_THROW(tracker->setCenteredGeoKeyframe(6), wn::exceptions::MienWatchGeoInputException);
    EXPECT_FALSE(tracker->isKeyAt(6));
    const auto restored = clip.trackerOver(nullptr);
    ASSERT_TRUE(restored->deserialize(tracker->serialize()));
    EXPECT_EQ(restored->serialize(), before);
    EXPECT_THROW(restored->appliedArgsModelGeoAt(4), wn::exceptions::MienWatchGeoInputException);
    clip.geo.setGeo(meshGeo(112), 3);
    EXPECT_TRUE(stored_arguments::faceIsFinite(tracker->appliedArgsModelGeoAt(4), clip.camera.defaultProjection));
    EXPECT_EQ(tracker->serialize(), before);
}

TEST(MienWatchState, EveryPrefixOfATextIsRefused)
{
    Clip clip;
    const auto source = clip.trackerOver(nullptr);
    setUp(*source, clip);
    const std::string text = source->serialize();
    const auto tracker = clip.trackerOver(nullptr);
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        EXPECT_FALSE(tracker->deserialize(text.substr(0, length))) << length;
    }
    EXPECT_TRUE(tracker->deserialize(text));
}

// The processor keeps the address of the tracker's warnings manager; a restore moves a new tracker in.
TEST(MienWatchState, GeometryWarningsReachTheTrackersManagerAfterRestores)
{
    Clip clip;
    const auto tracker = clip.tracker();
    const std::string text = tracker->serialize();
    EXPECT_FALSE(tracker->deserialize("broken"));
    EXPECT_TRUE(tracker->deserialize(text));
    wn::geo::Geo twoMeshes = meshGeo(112);
    twoMeshes.addMesh(meshGeo(113).mesh(0));
    clip.geo.setGeo(twoMeshes, 9);
    EXPECT_THROW(tracker->scaledInputGeo(), wn::exceptions::MienWatchGeoInputException);
    EXPECT_EQ(tracker->warningsManager().activeWarnings().count("FACEGEO_INPUT_WRONG"), 1u);
}

} // namespace
