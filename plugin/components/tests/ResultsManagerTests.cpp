// The tracking results as keyframes of the Results topic's parameters, over the simulated host.
#include "ComponentsHost.h"
#include "TestProviders.h"

#include "components/ResultsManager.h"
#include "components/inputs/PFResultsStorage.h"

#include "ae/HostErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

using components::ResultsManager;
using components_test::ComponentsHost;

// Shorthand for the Results topic's parameter registry, whose ParamIds every test here turns into
// parameter indices.
const params::ResultsParameters& ids()
{
    return params::ResultsParameters::get();
}

// Ry(degrees) with the translation, written out from the rotation's definition.
math::Mat4F rotationYAndTranslation(double degrees, float tx, float ty, float tz)
{
    // Degrees to radians: 30 degrees gives b ≈ 0.5236, so c ≈ 0.8660 and s = 0.5.
    const double b = degrees * M_PI / 180.0;
    const auto c = static_cast<float>(std::cos(b));
    const auto s = static_cast<float>(std::sin(b));
    // The rows are (c, 0, s, tx), (0, 1, 0, ty), (-s, 0, c, tz), (0, 0, 0, 1), so the translation
    // lands in the last column and the upper 3 x 3 block is the y rotation.
    return math::Mat4F::fromRowMajorArgs(c, 0, s, tx, 0, 1, 0, ty, -s, 0, c, tz, 0, 0, 0, 1);
}

// Fixture that installs a RecordingProvider as the plugin's provider, so every effect the tests
// apply reads and writes through it.
class Results : public ComponentsHost {
protected:
    // Set in the constructor so that applyEffect in each test body already finds the provider in
    // place.
    Results() { plugin->provider = provider; }

    // The parameter index of every stream whose batch started, and of every batch ended with its commit
    // flag, in call order, from the call log.
    struct Batches {
        std::vector<A_long> started;
        std::vector<std::pair<A_long, std::string>> ended;
    };
    // Replays the host call log in order. Each stream handle returned by
    // AEGP_GetNewEffectStreamByIndex is mapped to its index argument, and each batch handle from
    // AEGP_StartAddKeyframes is mapped to its stream's index. The .at lookups throw if a batch
    // names a stream or batch whose creating call is not in the log, so the log must be cleared
    // before, not during, the command under test.
    Batches batches()
    {
        std::map<std::string, A_long> indexOfStream;
        std::map<std::string, A_long> indexOfBatch;
        Batches out;
        for (const hostsim::Call& call : host.log().calls()) {
            if (call.name == "AEGP_GetNewEffectStreamByIndex") {
                // The third argument is the parameter index the stream was fetched for.
                indexOfStream[call.result] = std::stoi(call.args[2]);
            } else if (call.name == "AEGP_StartAddKeyframes") {
                indexOfBatch[call.result] = indexOfStream.at(call.args[0]);
                out.started.push_back(indexOfStream.at(call.args[0]));
            } else if (call.name == "AEGP_EndAddKeyframes") {
                // The second argument is the batch handle and the first is the commit flag as
                // logged, for example "1".
                out.ended.emplace_back(indexOfBatch.at(call.args[1]), call.args[0]);
            }
        }
        return out;
    }
    // Maps each ParamId to its parameter index, keeping the order of the list.
    std::vector<A_long> indices(const std::vector<params::ParamId>& list)
    {
        std::vector<A_long> out;
        for (const auto& id : list) {
            out.push_back(indexOf(id));
        }
        return out;
    }

    // Shared with the plugin through the constructor, so the fixture and the effect see the same
    // recorder.
    std::shared_ptr<components_test::RecordingProvider> provider =
        std::make_shared<components_test::RecordingProvider>();
};

// The topic is a collapsed group start named "Results", and its twelve parameters must follow it
// directly, six visible ones and then their six unnamed twins.
TEST_F(Results, TheTopicDeclaresTwelveParametersInOrder)
{
    applyEffect();
    const A_long topic = indexOf(ids().root);
    const PF_ParamDef& group = type->params.at(topic).def;
    EXPECT_EQ(group.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(type->params.at(topic).name, "Results");
    EXPECT_NE(group.flags & PF_ParamFlag_START_COLLAPSED, 0);

    // Float sliders here accept any value, so both ends of the valid range are infinite.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        params::ParamId id;
        const char* name;
        PF_ParamType kind;
        bool twin;
    } expected[] = {
        {ids().positionX, "Position X", PF_Param_FLOAT_SLIDER, false},
        {ids().positionY, "Position Y", PF_Param_FLOAT_SLIDER, false},
        {ids().positionZ, "Position Z", PF_Param_FLOAT_SLIDER, false},
        {ids().rotationX, "Rotation X", PF_Param_ANGLE, false},
        {ids().rotationY, "Rotation Y", PF_Param_ANGLE, false},
        {ids().rotationZ, "Rotation Z", PF_Param_ANGLE, false},
        {ids().positionXDefault, "", PF_Param_FLOAT_SLIDER, true},
        {ids().positionYDefault, "", PF_Param_FLOAT_SLIDER, true},
        {ids().positionZDefault, "", PF_Param_FLOAT_SLIDER, true},
        {ids().rotationXDefault, "", PF_Param_ANGLE, true},
        {ids().rotationYDefault, "", PF_Param_ANGLE, true},
        {ids().rotationZDefault, "", PF_Param_ANGLE, true},
    };
    // Entry i must sit at topic + 1 + i: Position X at topic + 1 and the Rotation Z twin at topic
    // + 12.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.id.toString());
        EXPECT_EQ(indexOf(e.id), topic + 1 + static_cast<A_long>(i)) << "declared in this order";
        const PF_ParamDef& def = type->params.at(indexOf(e.id)).def;
        EXPECT_EQ(def.param_type, e.kind);
        EXPECT_EQ(type->params.at(indexOf(e.id)).name, e.name);
        // Twins carry the ui flag value the table expects and cannot vary over time; visible
        // parameters are supervised and have no ui flags.
        EXPECT_EQ(def.ui_flags, e.twin ? 0x208 : 0);
        EXPECT_EQ(def.flags & PF_ParamFlag_CANNOT_TIME_VARY, e.twin ? PF_ParamFlag_CANNOT_TIME_VARY : 0);
        EXPECT_EQ(def.flags & PF_ParamFlag_SUPERVISE, e.twin ? 0 : PF_ParamFlag_SUPERVISE);
        if (e.kind == PF_Param_FLOAT_SLIDER) {
            // Float sliders drag within ±100000, show two decimals and default to 0; angle
            // parameters default to 0.
            EXPECT_EQ(def.u.fs_d.slider_min, -100000.0);
            EXPECT_EQ(def.u.fs_d.slider_max, 100000.0);
            EXPECT_EQ(def.u.fs_d.valid_min, -inf);
            EXPECT_EQ(def.u.fs_d.valid_max, inf);
            EXPECT_EQ(def.u.fs_d.dephault, 0.0);
            EXPECT_EQ(def.u.fs_d.precision, 2);
        } else {
            EXPECT_EQ(def.u.ad.dephault, 0);
        }
    }
}

TEST_F(Results, APoseIsWrittenInHostAxesAndDegreesAndReadsBack)
{
    auto& fx = applyEffect();
    // A pose rotated 30 degrees about y and moved to (1, 2, 3).
    const math::Mat4F model = rotationYAndTranslation(30.0, 1.0f, 2.0f, 3.0f);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        ResultsManager::ModelMats mats;
        mats.insertOrAssign(utils::Frame{4}, model);
        ResultsManager::get().setModelMats(effect, mats);
    });
    // In host axes y and z flip sign: the translation (1, 2, 3) is written as (1, -2, -3), and the
    // 30 degree y rotation as -30.
    const struct {
        params::ParamId id;
        float value;
    } expected[] = {{ids().positionX, 1.0f}, {ids().positionY, -2.0f},  {ids().positionZ, -3.0f},
                    {ids().rotationX, 0.0f}, {ids().rotationY, -30.0f}, {ids().rotationZ, 0.0f}};
    for (const auto& e : expected) {
        const auto k = keys(fx, e.id);
        ASSERT_EQ(k.size(), 1u) << e.id.toString();
        // The 2e-5 margin allows for float rounding of the cosine and sine when the angle is
        // recovered.
        EXPECT_NEAR(k.at(4), e.value, 2e-5) << e.id.toString();
        // The key survives a cast to float unchanged, so it was stored at float precision.
        EXPECT_EQ(static_cast<float>(k.at(4)), k.at(4)) << "written as a float";
    }
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // Reading the six keys back through the storage must rebuild the same matrix to within
        // 1e-6 per element.
        const math::Mat4F read = components::inputs::PFResultsStorage(effect).modelMatAt(utils::Frame{4});
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_NEAR(read.a[i], model.a[i], 1e-6) << i;
        }
    });
}

TEST_F(Results, KeysLieAtLayerTimeInOneCommittedBatchPerStream)
{
    // With a frame duration of 1001/30000, frame 10 lies at 10010/30000; the expected key time
    // shows the second argument does not shift it.
    auto& fx = applyEffect({1001, 30000}, {2, 1});
    // Clears the log so that batches() sees only the calls of the write below.
    host.log().clear();
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        ResultsManager::ModelMats mats;
        mats.insertOrAssign(utils::Frame{10}, rotationYAndTranslation(10.0, 1, 1, 1));
        ResultsManager::get().setModelMats(effect, mats);
    });
    for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
        const auto& k = stream(fx, id).keys;
        ASSERT_EQ(k.size(), 1u) << id.toString();
        EXPECT_EQ(hostsim::compareTimes(k[0].time, A_Time{10010, 30000}), 0) << id.toString();
    }
    const Batches b = batches();
    const std::vector<A_long> order = indices(ResultsManager::streamsToRemove());
    // One batch is opened per stream, in the order of streamsToRemove.
    EXPECT_EQ(b.started, order) << "rotations X, Y, Z, then positions X, Y, Z";
    // The batches must close in reverse order of opening, each committed with the flag "1".
    std::vector<std::pair<A_long, std::string>> newestFirst;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        newestFirst.emplace_back(*it, "1");
    }
    EXPECT_EQ(b.ended, newestFirst);
}

TEST_F(Results, WritingReplacesKeyedFramesAndKeepsTheOthers)
{
    auto& fx = applyEffect();
    // Each of the six streams gets keys of 7.0 at frames 1 and 2.
    for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
        key(fx, id, 1, 7.0);
        key(fx, id, 2, 7.0);
    }
    host.log().clear();
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        ResultsManager::get().setModelMats(effect, {});
        EXPECT_EQ(keys(fx, ids().positionX), (std::map<A_long, double>{{1, 7.0}, {2, 7.0}}))
            << "an empty map adds nothing";
        ResultsManager::ModelMats mats;
        // A zero-degree rotation moved to x = 5: frame 2's keys become 5 on Position X and 0 on
        // Rotation Y, while frame 1's keys of 7.0 stay.
        mats.insertOrAssign(utils::Frame{2}, rotationYAndTranslation(0.0, 5, 0, 0));
        ResultsManager::get().setModelMats(effect, mats);
    });
    EXPECT_EQ(keys(fx, ids().positionX), (std::map<A_long, double>{{1, 7.0}, {2, 5.0}}));
    EXPECT_EQ(keys(fx, ids().rotationY), (std::map<A_long, double>{{1, 7.0}, {2, 0.0}}));
}

TEST_F(Results, AHostFailureCommitsTheOpenBatchesAndIsRaisedAfterwards)
{
    auto& fx = applyEffect();
    // The third key added is the first frame's "Rotation Z".
    host.log().failOn("AEGP_AddKeyframes", A_Err_PARAMETER, 3);
    // Keys go frame by frame through the streams, rotations first. The failure stops the writing,
    // every open batch is still committed, and only then does the error surface as an exception.
    EXPECT_THROW(inCommand(fx,
                           [&](framework::effect::PFEffect& effect) {
                               ResultsManager::ModelMats mats;
                               mats.insertOrAssign(utils::Frame{3}, rotationYAndTranslation(20.0, 1, 2, 3));
                               mats.insertOrAssign(utils::Frame{4}, rotationYAndTranslation(20.0, 1, 2, 3));
                               ResultsManager::get().setModelMats(effect, mats);
                           }),
                 ae::AfterEffectsAEGPException);
    // All six batches are closed, including those of streams that never got a key.
    EXPECT_EQ(batches().ended.size(), 6u) << "every opened batch ended with its commit";
    // Only frame 3's Rotation X and Rotation Y keys were added before the failure; frame 4 was
    // never reached.
    EXPECT_EQ(keys(fx, ids().rotationX).size(), 1u);
    EXPECT_EQ(keys(fx, ids().rotationY).size(), 1u);
    EXPECT_TRUE(keys(fx, ids().rotationZ).empty());
    EXPECT_TRUE(keys(fx, ids().positionX).empty());
}

TEST_F(Results, EachComponentReadsItsStreamOrElseItsTwin)
{
    auto& fx = applyEffect();
    // Keys of 10 at frame 0 and 20 at frame 10 interpolate to 15 at frame 5.
    key(fx, ids().positionX, 0, 10.0);
    key(fx, ids().positionX, 10, 20.0);
    // Writes the twin's value as a double directly, bypassing setDefault.
    stream(fx, ids().positionZDefault).value = value(0.1);
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        auto& results = ResultsManager::get();
        results.setDefault(effect, ids().positionXDefault, 0.1f);
        results.setDefault(effect, ids().positionYDefault, 0.1f);
        const ae::LayerTime atFive = ae::LayerTime::fromFrame(effect.layer(), ae::LayerFrame{utils::Frame{5}});
        EXPECT_EQ(results.getAtOrDefault(effect, ids().positionX, atFive, ids().positionXDefault), 15.0f)
            << "keyed: interpolated, not the default";
        // Position Y has no keys, so its twin's value of 0.1 is returned.
        EXPECT_EQ(results.getAtOrDefault(effect, ids().positionY, atFive, ids().positionYDefault), 0.1f);
        EXPECT_EQ(results.getDefault(effect, ids().positionYDefault), 0.1f);
        // The twin's stored double 0.1 comes back narrowed to 0.1f.
        EXPECT_EQ(results.getDefault(effect, ids().positionZDefault), 0.1f) << "a double is narrowed";
    });
    // The stored double is 0.1f widened, not the double 0.1, so setDefault stores a float.
    EXPECT_EQ(stream(fx, ids().positionYDefault).value.one_d, 0.100000001490116119384765625) << "stored as a float";
    // setDefault sets the twin's static value and adds no key.
    EXPECT_TRUE(stream(fx, ids().positionYDefault).keys.empty());
}

TEST_F(Results, TrackframesListEachKeyedFrameOnceInOrderOfFirstAppearance)
{
    auto& fx = applyEffect();
    // Streams are scanned rotations before positions, each in time order: Rotation X adds 5 and 9,
    // Position X adds 3, and its 5 is already listed, giving 5, 9, 3.
    key(fx, ids().rotationX, 9, 1.0);
    key(fx, ids().rotationX, 5, 1.0);
    key(fx, ids().positionX, 3, 1.0);
    key(fx, ids().positionX, 5, 1.0);
    key(fx, ids().rotationXDefault, 7, 1.0); // twins do not count
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        EXPECT_EQ(ResultsManager::get().trackframes(effect),
                  (std::vector<utils::Frame>{utils::Frame{5}, utils::Frame{9}, utils::Frame{3}}));
    });
}

TEST_F(Results, RemovalDeletesTheRangeWithBothEndsOnTheSixStreams)
{
    // Both ends are removed: 3..3 removes frame 3 only, 3..5 removes 3, 4 and 5, and a reversed
    // range such as 6..2 removes nothing.
    const struct {
        A_long from, to;
        std::map<A_long, double> left;
    } cases[] = {
        {3, 3, {{2, 1.0}, {4, 1.0}, {5, 1.0}, {6, 1.0}}},
        {3, 5, {{2, 1.0}, {6, 1.0}}},
        {6, 2, {{2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 1.0}, {6, 1.0}}},
    };
    applyEffect();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        // Each case gets a fresh instance on the same layer, removed at the end, so no keys carry
        // over between cases.
        auto& fx = host.applyEffect(*layer, *type);
        for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
            for (A_long f = 2; f <= 6; ++f) {
                key(fx, id, f, 1.0);
            }
        }
        // The twin holds 4.0 and must keep it: removal touches only the six keyed streams.
        stream(fx, ids().positionZDefault).value = value(4.0);
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            ResultsManager::get().remove(effect, ae::LayerFrame{utils::Frame{c.from}},
                                         ae::LayerFrame{utils::Frame{c.to}});
        });
        for (const params::ParamId& id : ResultsManager::streamsToRemove()) {
            EXPECT_EQ(keys(fx, id), c.left) << id.toString();
        }
        EXPECT_EQ(stream(fx, ids().positionZDefault).value.one_d, 4.0);
        host.removeEffect(fx);
    }
}

TEST_F(Results, UnbreakingMakesRotationKeysContinuous)
{
    auto& fx = applyEffect();
    // From 179 to -179 is a jump of 358 degrees. Unbreaking adds 360 to the second key, making
    // 181, a step of 2 degrees.
    key(fx, ids().rotationX, 1, 179.0);
    key(fx, ids().rotationX, 2, -179.0);
    key(fx, ids().positionX, 2, 8.0);
    inCommand(fx, [&](framework::effect::PFEffect& effect) { ResultsManager::get().unbreakRotations(effect); });
    const auto x = keys(fx, ids().rotationX);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_NEAR(x.at(1), 179.0, 1e-4);
    EXPECT_NEAR(x.at(2), 181.0, 1e-4);
    // Rotation Y and Z gain keys of 0 at each frame Rotation X is keyed on, while Position X is
    // left as it was.
    EXPECT_EQ(keys(fx, ids().rotationY), (std::map<A_long, double>{{1, 0.0}, {2, 0.0}}));
    EXPECT_EQ(keys(fx, ids().rotationZ), (std::map<A_long, double>{{1, 0.0}, {2, 0.0}}));
    EXPECT_EQ(keys(fx, ids().positionX), (std::map<A_long, double>{{2, 8.0}}));
}

TEST_F(Results, UnbreakingWithoutKeysOpensNoBatch)
{
    auto& fx = applyEffect();
    host.log().clear();
    inCommand(fx, [&](framework::effect::PFEffect& effect) { ResultsManager::get().unbreakRotations(effect); });
    // With no keys there is nothing to rewrite, so no keyframe batch may be started.
    EXPECT_EQ(host.log().count("AEGP_StartAddKeyframes"), 0);
}

} // namespace
