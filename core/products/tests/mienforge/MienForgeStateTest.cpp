// The face fitter's project state: round trips, older versions, and texts that must be refused.
#include "MienForgeFixture.h"

#include "../StoredArguments.h"
#include "archive_testing/ArchiveText.h"
#include "face_testing/Thrown.h"
#include "wn/Exceptions.h"
#include "wn/FaceModelServices.h"
#include "wn/detail/TrackerCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <sstream>
#include <string>

namespace mienforge_test {
namespace {

using face_testing::thrownMessage;
using wn::MienForge;
using wn::detail::FocalLengthData;
using wn::detail::MienForgeImpl;

// A state text cut after the two argument texts: the fields before them, and the tokens after them
// (0 expressions, 1-2 locks, 3-6 rigidities, 7 UV set, 8 scale, then masks, fixed flags, colours,
// patch parameters and the patch switch).
struct StateText {
    StateText(MienForgeImpl const& impl, std::string const& text)
    {
        const std::string args = impl.currentArgs();
        const std::string local = impl.currentLocalArgs();
        const std::string needle =
            " " + std::to_string(args.size()) + " " + args + " " + std::to_string(local.size()) + " " + local;
        const std::size_t at = text.find(needle);
        if (at == std::string::npos) {
            throw std::logic_error("argument texts not found");
        }
        head = text.substr(0, at + needle.size());
        std::istringstream rest(text.substr(at + needle.size()));
        for (std::string token; rest >> token;) {
            tail.push_back(token);
        }
    }
    std::string str() const
    {
        std::string text = head;
        for (std::string const& token : tail) {
            text += " " + token;
        }
        return text + "\n";
    }
    void setVersion(int version)
    {
        head = std::regex_replace(head, std::regex("^(22 serialization::archive [0-9]+ 0) [0-9]+ "),
                                  "$1 " + std::to_string(version) + " ", std::regex_constants::format_first_only);
    }
    std::string head;
    std::vector<std::string> tail;
};

// Keyframes 3 and 5 in mode 2 (5 fixed), pins, expressions, identity and every setting changed.
std::unique_ptr<MienForgeImpl> richProject(FakeCamera const& camera)
{
    auto impl = makeImpl(camera);
    impl->focalLengthData().setVaryingFocalLengthEstimation(&camera, {}, std::nullopt);
    impl->setUseEmotions(true);
    impl->setKeyframe(3, facePose(0.1));
    impl->setKeyframe(5, facePose(-0.2));
    impl->setFocalLengthAt(3, 2100.0f);
    impl->focalLengthData().m_varyingFocalLengths.at(5).fixed = true;
    for (int frame : {3, 5}) {
        const cn::scene::Mvp mvp{impl->modelMat(frame), glm::mat4(1.0f), glm::mat4(1.0f), impl->projectionMat(frame)};
        for (std::uint32_t v : {400u, 500u, 600u}) {
            EXPECT_TRUE(impl->addPin(frame,
                                     glm::vec2(face_testing::projectToPixels(
                                         mvp, glm::dvec3(face().geo().point(v)) + glm::dvec3(0.1, 0.1, 0.0)))));
        }
    }
    impl->pinEnable(5, 1, false);
    mw::pt::ModelArgsAnimatedStorage identity(impl->globalArgs().globalArgsCount(), impl->globalArgs().patchArgsCount(),
                                              233);
    mw::model::FaceModelArgs args(face().knownIdentityArgs(), impl->globalArgs().patchArgsCount());
    args.patch()[2] = 0.25;
    identity.setModelArgs(args);
    std::ostringstream identityText;
    identity.serialize(identityText, false);
    EXPECT_TRUE(impl->setArgs(identityText.str()));
    mw::pt::ModelArgsAnimatedStorage expressions(impl->localArgs().globalArgsCount(), 0, 233);
    expressions.setModelArgsAt(3, mw::model::FaceModelArgs(face().knownExpressionArgs(0), 0));
    expressions.setModelArgsAt(5, mw::model::FaceModelArgs(face().knownExpressionArgs(1), 0));
    std::ostringstream expressionText;
    expressions.serialize(expressionText, false);
    EXPECT_TRUE(impl->setLocalArgs(expressionText.str()));
    impl->setShapeRigidity(3.5f);
    impl->setExpressionsRigidity(0.25f);
    impl->setMask(1, false);
    impl->setFaceTextureColors({glm::vec3(0.1f, 0.2f, 0.3f), glm::vec3(0.4f), glm::vec3(0.5f, 0.6f, 0.7f)});
    return impl;
}

TEST(MienForgeState, RoundTripKeepsTheWholeProject)
{
    FakeCamera camera;
    const auto original = richProject(camera);
    // UV set and scale are changed only through a state.
    StateText edited(*original, original->serialize());
    edited.tail[7] = "1";
    edited.tail[8] = "1.5";
    const auto impl = makeImpl(camera);
    ASSERT_TRUE(impl->deserialize(edited.str()));
    EXPECT_EQ(impl->faceModel().currentSelectedUv(), 1u);
    EXPECT_EQ(impl->faceModel().currentScale(), 1.5f);

    const std::string text = impl->serialize();
    const auto again = makeImpl(camera);
    ASSERT_TRUE(again->deserialize(text));
    EXPECT_EQ(again->serialize(), text);
    EXPECT_EQ(again->keyframes(), (std::vector<int>{3, 5}));
    for (int frame : {3, 5}) {
        EXPECT_EQ(again->pins(frame), original->pins(frame));
        EXPECT_EQ(again->modelMat(frame), original->modelMat(frame));
    }
    EXPECT_EQ(again->focalLengthData(), original->focalLengthData());
    EXPECT_EQ(again->globalArgs().serialize(), original->globalArgs().serialize());
    EXPECT_EQ(again->localArgs().serialize(), original->localArgs().serialize());
    EXPECT_TRUE(again->useEmotions());
    EXPECT_EQ(again->shapeRigidity(), 3.5f);
    EXPECT_EQ(again->expressionsRigidity(), 0.25f);
    EXPECT_EQ(again->masks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(again->faceTextureColors(), original->faceTextureColors());
    EXPECT_EQ(again->faceModel().currentSelectedUv(), 1u);
    EXPECT_EQ(again->faceModel().currentScale(), 1.5f);
    EXPECT_EQ(again->patchModelSolverParameters(), original->patchModelSolverParameters());
    EXPECT_EQ(again->patchModelSolverParameters().previousSolutionWeight, 0.0);
    EXPECT_TRUE(again->usePatches());
    EXPECT_EQ(again->appliedArgsModelVerticesAt(5), impl->appliedArgsModelVerticesAt(5));

    // The public class reads the same text.
    MienForge forge(camera, faceData().folder);
    ASSERT_TRUE(forge.deserialize(text));
    EXPECT_EQ(forge.serialize(), text);
}

TEST(MienForgeState, StaticFocalLengthIsOneEntryAndDefaultsTo2500)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->focalLengthData().m_mode = MienForge::ESTIMATE_STATIC_FOCAL_LENGTH;
    impl->focalLengthData().setStaticFocalLength(1234.5f);
    const std::string text = impl->serialize();
    // Key 0 with the focal length, mode 1, no fixed flags.
    EXPECT_NE(text.find(" 1 0 0 0 0 1.234500000e+03 1 0 0 "), std::string::npos) << text;
    const auto again = makeImpl(camera);
    ASSERT_TRUE(again->deserialize(text));
    EXPECT_EQ(again->focalLengthData().staticFocalLength(), 1234.5f);

    ASSERT_TRUE(
        again->deserialize(std::regex_replace(text, std::regex(" 1 0 0 0 0 1.234500000e\\+03 1 0 0 "), " 0 0 1 0 0 ")));
    EXPECT_EQ(again->focalLengthData().m_mode, MienForge::ESTIMATE_STATIC_FOCAL_LENGTH);
    EXPECT_EQ(again->focalLengthData().staticFocalLength(), 2500.0f);
}

TEST(MienForgeState, VaryingFocalLengthMissingFromTheTextIsOneAndFree)
{
    FakeCamera camera;
    const auto impl = richProject(camera);
    const std::string text =
        std::regex_replace(impl->serialize(), std::regex(" 2 0 0 0 3 (\\S+) 5 (\\S+) 2 0 0 2 0 0 0 3 0 5 1 "),
                           " 1 0 0 0 3 $1 2 0 0 1 0 0 0 3 1 ");
    ASSERT_NE(text, impl->serialize());
    const auto again = makeImpl(camera);
    ASSERT_TRUE(again->deserialize(text));
    EXPECT_EQ(again->focalLengthData().m_varyingFocalLengths.at(3),
              (FocalLengthData::VaryingFocalLength{2100.0f, true}));
    EXPECT_EQ(again->focalLengthData().m_varyingFocalLengths.at(5), (FocalLengthData::VaryingFocalLength{1.0f, false}));
}

TEST(MienForgeState, OlderVersionsReadWithTheirDefaults)
{
    FakeCamera camera;
    const auto impl = richProject(camera);
    StateText state(*impl, impl->serialize());
    state.tail[1] = "1"; // both locks on and other extra rigidities, which version 8 does not hold
    state.tail[2] = "1";
    state.tail[5] = "7.5";
    state.tail[6] = "8.5";
    state.tail.resize(state.tail.size() - 5);

    StateText version9 = state;
    version9.setVersion(9);
    const auto nine = makeImpl(camera);
    ASSERT_TRUE(nine->deserialize(version9.str()));
    EXPECT_TRUE(nine->blinkingLocked());
    EXPECT_TRUE(nine->neckMovementLocked());
    EXPECT_EQ(nine->blinkingRigidity(), 7.5f);
    EXPECT_EQ(nine->neckMovementRigidity(), 8.5f);
    EXPECT_FALSE(nine->usePatches());
    EXPECT_EQ(nine->patchModelSolverParameters(), mw::model::DEFAULT_PATCH_MODEL_PARAMETERS);
    EXPECT_EQ(nine->shapeRigidity(), 3.5f);

    StateText version8 = state;
    version8.setVersion(8);
    version8.tail.erase(version8.tail.begin() + 5, version8.tail.begin() + 7);
    version8.tail.erase(version8.tail.begin() + 1, version8.tail.begin() + 3);
    const auto eight = makeImpl(camera);
    ASSERT_TRUE(eight->deserialize(version8.str()));
    EXPECT_FALSE(eight->blinkingLocked());
    EXPECT_FALSE(eight->neckMovementLocked());
    EXPECT_EQ(eight->blinkingRigidity(), 2.0f);
    EXPECT_EQ(eight->neckMovementRigidity(), 2.0f);
    EXPECT_EQ(eight->expressionsRigidity(), 0.25f);
    EXPECT_EQ(eight->masks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(eight->keyframes(), (std::vector<int>{3, 5}));

    StateText version7 = version8;
    version7.setVersion(7);
    const auto seven = richProject(camera);
    EXPECT_FALSE(seven->deserialize(version7.str()));
    EXPECT_EQ(seven->serialize(), makeImpl(camera)->serialize());
}

TEST(MienForgeState, RefusedTextsLeaveAFreshProject)
{
    FakeCamera camera;
    const std::string fresh = makeImpl(camera)->serialize();
    const auto good = richProject(camera);
    const std::string text = good->serialize();
    StateText fiveDoFs(*good, text);
    ASSERT_EQ(fiveDoFs.tail[13], "6"); // the flag count after the three mask flags
    fiveDoFs.tail[13] = "5";
    fiveDoFs.tail.erase(fiveDoFs.tail.begin() + 14);
    // Argument texts of the right length that their decoders cannot read: a digit of the expressions
    // that is not hex, an identity header whose version is not a number.
    const std::string localArgs = good->currentLocalArgs();
    ASSERT_GT(localArgs.size(), 32u);
    std::string notHex = text;
    notHex[text.find(localArgs) + localArgs.size() - 1] = 'G';
    const std::string identityArgs = good->currentArgs();
    ASSERT_EQ(identityArgs.substr(0, 4), "233 ");
    std::string notANumber = text;
    notANumber[text.find(identityArgs)] = 'x';
    const std::vector<std::string> refused = {
        notHex,
        notANumber,
        "not an archive",
        "",
        "22 serialization::archive 18 0 10 1099511627776 0 1",
        fiveDoFs.str(),
        // identity arguments of another count than the model's
        std::regex_replace(text, std::regex(" (\\d+) 233 8 (\\d+) "), " $1 233 7 $2 ",
                           std::regex_constants::format_first_only),
    };
    for (std::string const& bad : refused) {
        const auto impl = richProject(camera);
        EXPECT_FALSE(impl->deserialize(bad)) << bad.substr(0, 80);
        EXPECT_EQ(impl->serialize(), fresh) << bad.substr(0, 80);
    }
}

// Every point of the face is multiplied by the scale: a text whose scale is zero, subnormal, not finite or
// beyond what keeps the face finite is refused and leaves a fresh project.
TEST(MienForgeState, AScaleOfZeroSubnormalOrNotFiniteIsRefused)
{
    FakeCamera camera;
    const std::string fresh = makeImpl(camera)->serialize();
    const auto good = richProject(camera);
    const StateText text(*good, good->serialize());
    for (char const* scale :
         {"0.000000000e+00", "-0.000000000e+00", "1.000000000e-40", "nan", "inf", "3.402823466e+38"}) {
        StateText edited = text;
        edited.tail[8] = scale;
        const auto impl = richProject(camera);
        EXPECT_FALSE(impl->deserialize(edited.str())) << scale;
        EXPECT_EQ(impl->faceModel().currentScale(), 1.0f) << scale;
        EXPECT_EQ(impl->serialize(), fresh) << scale;
    }
}

// Every argument within the limits the fitter keeps, times the scale, leaves a face of which every value
// the products compute stays finite only up to a scale the face's parts set: the 1e10 and 1e37
// are refused, ordinary scales read, and at the largest scale read a face with its arguments at their
// limits, either way, is finite.
TEST(MienForgeState, AScaleThatTakesTheFaceAtItsArgumentsLimitsOutOfRangeIsRefused)
{
    FakeCamera camera;
    const std::string fresh = makeImpl(camera)->serialize();
    const auto good = richProject(camera);
    const StateText text(*good, good->serialize());
    const auto readsWith = [&](float scale, std::string const& head = {}) {
        StateText edited = text;
        if (!head.empty()) {
            edited.head = head;
        }
        char written[40];
        std::snprintf(written, sizeof written, "%.9e", double(scale));
        edited.tail[8] = written;
        auto impl = richProject(camera);
        const bool read = impl->deserialize(edited.str());
        EXPECT_EQ(impl->serialize(), read ? edited.str() : fresh) << scale;
        return std::pair(read, std::move(impl));
    };
    for (float refused : {1e10f, 1e37f, -1e10f}) {
        EXPECT_FALSE(readsWith(refused).first) << refused;
    }
    for (float read : {0.001f, 1.0f, 1000.0f, -1000.0f}) {
        EXPECT_TRUE(readsWith(read).first) << read;
    }

    // The largest scale read, to the float.
    float below = 1000.0f;
    float above = 1e10f;
    while (std::nextafter(below, above) != above) {
        const float middle = std::sqrt(below) * std::sqrt(above);
        const float probe = middle > below && middle < above ? middle : std::nextafter(below, above);
        (readsWith(probe).first ? below : above) = probe;
    }
    EXPECT_GT(below, 1e4f);

    // Every identity, expression and patch argument at its limit, with one sign and with the other.
    for (double sign : {1.0, -1.0}) {
        mw::pt::ModelArgsAnimatedStorage identity = good->globalArgs();
        mw::model::FaceModelArgs args = identity.modelArgs();
        for (std::size_t i = 0; i < args.totalArgsCount(); ++i) {
            args[i] = sign * (i < args.globalArgsCount() ? 1.0 : 100.0);
        }
        identity.setModelArgs(args);
        mw::pt::ModelArgsAnimatedStorage expressions = good->localArgs();
        mw::model::FaceModelArgs expression = expressions.modelArgsAt(5);
        for (std::size_t i = 0; i < expression.totalArgsCount(); ++i) {
            expression[i] = sign;
        }
        expressions.setModelArgsAt(5, expression);
        // Of the same length: every value is written in as many digits.
        std::string head = text.head;
        const std::string storedIdentity = good->globalArgs().serialize();
        const std::string storedExpressions = good->localArgs().serialize();
        head.replace(head.find(storedIdentity), storedIdentity.size(), identity.serialize());
        head.replace(head.find(storedExpressions), storedExpressions.size(), expressions.serialize());
        auto [read, impl] = readsWith(below, head);
        ASSERT_TRUE(read) << sign;
        ASSERT_EQ(impl->globalArgs().serialize(), identity.serialize()) << sign;
        EXPECT_TRUE(stored_arguments::faceIsFinite(impl->appliedArgsModelAt(5), camera.projection(5))) << sign;
    }
}

// A restored scale keeps the face within float range, yet centring multiplies the focal length by the
// face's size: with a camera of a huge focal length a centred pose that would leave float range is
// refused, and nothing changes.
TEST(MienForgeState, CentringThatWouldLeaveFloatRangeIsRefused)
{
    FakeCamera camera;
    const auto good = makeImpl(camera);
    good->setKeyframe(3, facePose());
    StateText edited(*good, good->serialize());
    edited.tail[8] = "1.000000000e+06";
    camera.focalLengths = {{0, 3e37f}, {3, 3e37f}};
    const auto impl = makeImpl(camera);
    ASSERT_TRUE(impl->deserialize(edited.str()));
    ASSERT_EQ(impl->faceModel().currentScale(), 1e6f);
    const glm::mat4 centred = wn::detail::centerModelMat(impl->appliedArgsModel(), camera.projection(0), camera.view(0));
    ASSERT_FALSE(std::isfinite(centred[3][2])) << "the scale must take the centred pose out of float range";

    const std::string before = impl->serialize();
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->setCenteredGeoKeyframe(0); }),
              "Invalid arguments in function \"setCenteredGeoKeyframe\" in line 600. "
              "(the centred model matrix is finite) is false");
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl->centerGeo(3); }),
              "Invalid arguments in function \"centerGeo\" in line 613. (the centred model matrix is finite) is false");
    EXPECT_EQ(impl->serialize(), before);
}

// A focal length whose projection with a keyframe's camera, or the inverse of that projection, is not
// finite is refused, as the static value or as a keyframe's varying one, and leaves a fresh project.
TEST(MienForgeState, AFocalLengthThatDoesNotProjectIsRefused)
{
    FakeCamera camera;
    const std::string fresh = makeImpl(camera)->serialize();
    const auto varying = richProject(camera);
    varying->setFocalLengthAt(3, 1234.5f);
    const auto fixed = richProject(camera);
    fixed->focalLengthData().m_mode = MienForge::ESTIMATE_STATIC_FOCAL_LENGTH;
    fixed->focalLengthData().setStaticFocalLength(1234.5f);
    const std::string stored = "1.234500000e+03"; // each value below is as wide
    const std::pair<char const*, bool> values[] = {
        {"3.000000000e+38", false}, {"3.402823466e+38", false}, {"1.401298464e-45", false}, {"1.175494351e-38", false},
        {"0.000000000e+00", false}, {"-5.00000000e+00", false}, {"1.234500000e+03", true},
    };
    for (MienForgeImpl const* project : {varying.get(), fixed.get()}) {
        const std::string good = project->serialize();
        ASSERT_NE(good.find(stored), std::string::npos);
        ASSERT_EQ(good.find(stored), good.rfind(stored));
        for (auto const& [value, read] : values) {
            std::string text = good;
            text.replace(text.find(stored), stored.size(), value);
            const auto impl = richProject(camera);
            EXPECT_EQ(impl->deserialize(text), read) << value;
            if (!read) {
                EXPECT_EQ(impl->serialize(), fresh) << value;
            }
        }
    }
}

// What a state text holds that a setter takes, or that the shape rigidity sets: each range written out.
struct RangedField {
    char const* name;
    std::size_t token; // in StateText's tail
    double min;
    double max;
};

std::vector<RangedField> rangedFields()
{
    // The patch weights the shape rigidity gives over its range, a rigidity above 25 counting as 25.
    const double lowest = static_cast<double>(0.001f);
    return {
        {"shape rigidity", 3, 0.001f, 1000.0f},
        {"expressions rigidity", 4, 0.001f, 1000.0f},
        {"blinking rigidity", 5, 0.001f, 1000.0f},
        {"neck movement rigidity", 6, 0.001f, 1000.0f},
        {"red of the first colour", 22, 0.0, 1.0},
        {"blue of the last colour", 30, 0.0, 1.0},
        {"patch regularization", 31, 5.1e-7 * std::pow(3.47682116, lowest), 5.1e-7 * std::pow(3.47682116, 25.0)},
        {"patch overlap weight", 32, 0.01943416 * std::pow(1.80610609, lowest),
         0.01943416 * std::pow(1.80610609, 25.0)},
        {"patch pin weight", 33, 0.001f, 1000.0f},
        {"patch ray-point weight", 34, 0.0, 1000.0f},
    };
}

// A text holding a rigidity, a texture colour or a weight of the patch solve outside the range its setter
// takes (or the shape rigidity gives it) is refused and leaves a fresh project; the range's ends are read.
TEST(MienForgeState, SettingsOutsideTheirRangesAreRefused)
{
    FakeCamera camera;
    const std::string fresh = makeImpl(camera)->serialize();
    const auto good = richProject(camera);
    const StateText text(*good, good->serialize());
    ASSERT_EQ(text.tail.size(), 36u);
    const double largest = std::numeric_limits<float>::max();
    for (RangedField const& field : rangedFields()) {
        for (double value : {3e38, largest, -largest, 1e-45, 0.0, -5.0, field.min, field.max}) {
            char written[40];
            std::snprintf(written, sizeof written, "%.17e", value);
            StateText edited = text;
            edited.tail[field.token] = written;
            const bool inside = field.min <= value && value <= field.max;
            const auto impl = richProject(camera);
            EXPECT_EQ(impl->deserialize(edited.str()), inside) << field.name << " " << written;
            if (!inside) {
                EXPECT_EQ(impl->serialize(), fresh) << field.name << " " << written;
            }
        }
    }
}

// The fitter's own solve keeps identity and expression arguments within [-1, 1], the range the model
// files are measured at; patch arguments have no range of their own and are held within 100. A text
// holding an argument beyond, or not finite, is refused and leaves a fresh project; the limits themselves
// are read and give a finite face.
TEST(MienForgeState, ArgumentsBeyondWhatTheFitterWritesAreRefused)
{
    FakeCamera camera;
    const std::string fresh = makeImpl(camera)->serialize();
    const auto good = richProject(camera);
    const std::string text = good->serialize();
    const std::size_t identityCount = good->globalArgs().globalArgsCount();
    ASSERT_GT(good->globalArgs().patchArgsCount(), 0u);
    const struct {
        char const* name;
        mw::pt::ModelArgsAnimatedStorage const& written;
        double time;
        std::size_t index;
        double limit;
    } kinds[] = {
        {"identity", good->globalArgs(), 0.0, 2, 1.0},
        {"identity patch", good->globalArgs(), 0.0, identityCount + 2, 100.0},
        {"expression", good->localArgs(), 5.0, 1, 1.0},
    };
    for (auto const& kind : kinds) {
        const std::string stored = kind.written.serialize();
        ASSERT_EQ(text.find(stored), text.rfind(stored));
        for (stored_arguments::LimitCase const& c : stored_arguments::casesAround(kind.limit)) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(c.value));
            std::string edited = text;
            edited.replace(text.find(stored), stored.size(),
                           stored_arguments::withValue(kind.written, kind.time, kind.index, c.value));
            const auto impl = richProject(camera);
            ASSERT_EQ(impl->deserialize(edited), c.read);
            if (!c.read) {
                EXPECT_EQ(impl->serialize(), fresh);
                continue;
            }
            EXPECT_TRUE(stored_arguments::faceIsFinite(impl->appliedArgsModelAt(5), camera.projection(5)));
        }
    }
}

// As many texture colours as the setter takes, no more and no fewer.
TEST(MienForgeState, TextureColoursOfAnotherCountAreRefused)
{
    FakeCamera camera;
    const auto good = richProject(camera);
    const StateText text(*good, good->serialize());
    ASSERT_EQ(text.tail[20], "3");
    StateText two = text;
    two.tail[20] = "2";
    two.tail.erase(two.tail.begin() + 28, two.tail.begin() + 31);
    StateText four = text;
    four.tail[20] = "4";
    four.tail.insert(four.tail.begin() + 31, {"0.5", "0.5", "0.5"});
    for (StateText const& edited : {two, four}) {
        const auto impl = makeImpl(camera);
        EXPECT_FALSE(impl->deserialize(edited.str())) << edited.tail[20];
    }
}

TEST(MienForgeState, MaskListsOfAnotherLengthArePaddedWithOnOrCut)
{
    FakeCamera camera;
    const auto good = richProject(camera);
    for (auto const& [flags, expected] :
         {std::pair{std::vector<std::string>{"2", "0", "1"}, std::vector<bool>{false, true, true}},
          std::pair{std::vector<std::string>{"4", "1", "0", "0", "0"}, std::vector<bool>{true, false, false}}}) {
        StateText state(*good, good->serialize());
        state.tail.erase(state.tail.begin() + 9, state.tail.begin() + 13);
        state.tail.insert(state.tail.begin() + 9, flags.begin(), flags.end());
        const auto impl = makeImpl(camera);
        ASSERT_TRUE(impl->deserialize(state.str()));
        EXPECT_EQ(impl->masks(), expected);
        EXPECT_NO_THROW(impl->appliedArgsModel());
    }
}

TEST(MienForgeState, UnknownFaceModelVersionIsReportedAndLeavesAFreshProject)
{
    FakeCamera camera;
    const std::string fresh = makeImpl(camera)->serialize();
    const auto impl = richProject(camera);
    // The version is read after the keyframes, pins and argument texts.
    const std::string text = std::regex_replace(impl->serialize(), std::regex(" 233 8 "), " 999 8 ",
                                                std::regex_constants::format_first_only);
    const std::optional<std::string> expected =
        thrownMessage<wn::exceptions::ModelLoadingException>([] { wn::getFaceModelVersionOrThrowError(999); });
    ASSERT_TRUE(expected);
    EXPECT_EQ(thrownMessage<wn::exceptions::ModelLoadingException>([&] { impl->deserialize(text); }), expected);
    EXPECT_EQ(impl->serialize(), fresh);
}

TEST(MienForgeState, EveryPrefixIsRefusedOrReportedNeverACrash)
{
    FakeCamera camera;
    const std::string text = richProject(camera)->serialize();
    const auto impl = makeImpl(camera);
    std::size_t accepted = 0;
    for (std::size_t n = 0; n < text.size(); ++n) {
        try {
            accepted += impl->deserialize(text.substr(0, n)) ? 1 : 0;
        } catch (std::invalid_argument const&) {
            // a truncated UV-set index or focal-length key names a set or keyframe that is not there
        } catch (wn::exceptions::ModelLoadingException const&) {
            // a truncated version number in the identity text
        }
    }
    // Only the text without its final line feed (or a last digit) may still read.
    EXPECT_LE(accepted, 2u);
}

} // namespace
} // namespace mienforge_test

namespace mienforge_test {
namespace {

TEST(MienForgeState, PatchArgumentsOfAnotherLayoutAreLeftOut)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    const std::string text = std::regex_replace(impl->serialize(), std::regex(" 8 233 8 81 "), " 7 233 8 5 ");
    ASSERT_NE(text, impl->serialize());
    ASSERT_TRUE(impl->deserialize(text));
    ASSERT_EQ(impl->globalArgs().patchArgsCount(), 5u);
    wn::geo::Geo expected = impl->faceModel().geo();
    impl->faceModel().faceMods().model.apply(std::vector<double>(impl->globalArgs().globalArgsCount(), 0.0), expected);
    EXPECT_EQ(impl->appliedArgsModelVertices(), expected.geoVertices());
}

} // namespace
} // namespace mienforge_test
