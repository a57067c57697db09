/*
 * Exercises the stream wrappers over layer and effect parameters on the AegpFixture host. The
 * tests cover transform reads, camera zoom and film size, keyframe searches and deletions, batched
 * keyframe writes, static values and opaque parameter values. Host objects are changed directly
 * through hostLayer and hostComp; the log and ledger then show which calls were made and that
 * streams, values and handles were released. The opaque-value tests register a small effect whose
 * arbitrary-data callbacks go through handleArbitrary to a PayloadHandler found via a stable
 * reference, so host copies and disposals can be counted.
 */
#include "ae/HostErrors.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/LayerObject.h"
#include "ae/aegp/ParamStream.h"
#include "ae/arbitrary/Arbitrary.h"
#include "ae/arbitrary/HandleArbitrary.h"

#include "AegpFixture.h"

#include <cstring>

namespace {

using ae::LayerFrame;
using ae::aegp::ParamStream;

ae::LayerFrame frame(std::int32_t n)
{
    return ae::LayerFrame{utils::Frame{n}};
}

class StreamTest : public aetest::AegpFixture {
protected:
    hostsim::Stream& hostRotation() { return hostLayer->streams[AEGP_LayerStream_ROTATION]; }
    std::shared_ptr<ParamStream> rotation()
    {
        // The stream is opened on the fixture's lifetime, so it is disposed when the fixture ends
        // rather than when the returned pointer goes away.
        return ae::aegp::LayerObject(pluginId(), *suites, layer())
            .getStream(AEGP_LayerStream_ROTATION, lifetime.lifetime());
    }
    // The stream of an effect parameter, opened on the fixture's lifetime.
    std::shared_ptr<ParamStream> effectStream(const std::shared_ptr<ae::aegp::Effect>& effect, int index)
    {
        const AEGP_StreamSuite5* streams = &suites->aegpStreamSuite5();
        // allocate pairs opening the effect stream with a dispose callback that runs when the
        // lifetime ends. The callback captures the suite pointer by value because it runs after
        // this method returns.
        auto handle = lifetime.lifetime().allocate(
            [&] {
                AEGP_StreamRefH stream = nullptr;
                ae::checkAErr(streams->AEGP_GetNewEffectStreamByIndex(pluginId(), effect->toHandle(), index, &stream));
                return stream;
            },
            [streams](AEGP_StreamRefH stream) { ae::checkAErr(streams->AEGP_DisposeStream(stream)); });
        // index is the effect parameter index, which the tests pass as 1.
        return std::make_shared<ParamStream>(pluginId(), *suites, effect->layer(), index, handle);
    }
    // Keyframes at the starts of the given frames (30 frames a second).
    void keyAt(std::initializer_list<A_long> frames)
    {
        for (A_long f : frames) {
            AEGP_StreamVal2 value{};
            // Each key's value equals its frame number, and its time is f/30, so value and time
            // both identify the frame.
            value.one_d = f;
            hostRotation().insertKey(A_Time{f, 30}, value);
        }
    }
};

TEST_F(StreamTest, TransformsAreReadAtATimeAndReleasedNewestFirst)
{
    auto& s = hostLayer->streams;
    s[AEGP_LayerStream_ROTATE_X].value.one_d = 10;
    s[AEGP_LayerStream_ROTATE_Y].value.one_d = 20;
    s[AEGP_LayerStream_ROTATION].value.one_d = 45.123456789;
    s[AEGP_LayerStream_SCALE].value.three_d = {50, 60, 70};
    s[AEGP_LayerStream_POSITION].value.three_d = {1, 2, 3};
    auto lay = layer();
    ae::aegp::LayerObject transform(pluginId(), *suites, lay);
    const ae::LayerTime now = lay->currentTime();
    host.log().clear();

    // rotation3D opens three streams, X, Y and then Z, and combines their values.
    EXPECT_EQ(transform.rotation3D(now), math::Vec3D(10, 20, 45.123456789));
    const auto opened = host.log().calls("AEGP_GetNewLayerStream");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].args[2], "8");
    EXPECT_EQ(opened[1].args[2], "9");
    EXPECT_EQ(opened[2].args[2], "3");
    // Everything goes back newest first: the Z value, its stream, then Y's, then X's.
    std::vector<std::string> released;
    for (const auto& call : host.log().calls()) {
        if (call.name == "AEGP_DisposeStreamValue" || call.name == "AEGP_DisposeStream") {
            released.push_back(call.name + " " + call.args[0]);
        }
    }
    // The expected order walks the opened streams backwards, releasing each value before its
    // stream.
    std::vector<std::string> expected;
    for (int i = 2; i >= 0; --i) {
        expected.push_back("AEGP_DisposeStreamValue " + opened[i].result);
        expected.push_back("AEGP_DisposeStream " + opened[i].result);
    }
    EXPECT_EQ(released, expected);

    // The host's double is narrowed to float.
    EXPECT_EQ(transform.rotation(now), static_cast<float>(45.123456789));
    // scale keeps only x and y of the stored (50, 60, 70).
    EXPECT_EQ(transform.scale(now), math::Vec2D(50, 60));
    EXPECT_EQ(transform.position(now), math::Vec3D(1, 2, 3));
    EXPECT_EQ(host.ledger().outstanding("stream"), 0u);
    EXPECT_EQ(host.ledger().outstanding("stream value"), 0u);

    host.log().failOn("AEGP_GetNewStreamValue", A_Err_GENERIC, 3);
    // Even when a value read fails, every stream already opened is released.
    EXPECT_THROW(transform.rotation3D(now), ae::AfterEffectsAEGPException);
    EXPECT_EQ(host.ledger().outstanding("stream"), 0u);
    EXPECT_EQ(host.ledger().outstanding("stream value"), 0u);
}

TEST_F(StreamTest, CameraZoomAndFilmSize)
{
    hostsim::Layer& hostCamera = host.project().addCamera(*hostComp, "Camera", 1234.5678);
    auto camera = layer(hostCamera)->toCamera();
    // The zoom given when the camera was added is read back as a float.
    EXPECT_EQ(camera.zoom(ae::LayerTime(camera.layer(), A_Time{0, 1})), 1234.5678f);

    struct Case {
        AEGP_FilmSizeUnits units;
        double size;
        std::optional<float> horizontal, vertical;
    };
    // The host stores the size in the given units, and the other dimension follows from the
    // composition's shape. The cases imply width / height = 36 / 20.25 = 16 / 9; for example,
    // vertical 24 gives horizontal 24 * 16 / 9 = 42.666668. With no units set, neither size is
    // available.
    const std::vector<Case> cases = {
        {AEGP_FilmSizeUnits_HORIZONTAL, 36, 36.0f, 20.25f},
        {AEGP_FilmSizeUnits_VERTICAL, 24, 42.666668f, 24.0f},
        {AEGP_FilmSizeUnits_DIAGONAL, 43.266615, 37.710125f, 21.211945f},
        {AEGP_FilmSizeUnits_NONE, 36, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        hostCamera.filmUnits = c.units;
        hostCamera.filmSize = c.size;
        const auto horizontal = camera.getFilmSize(AEGP_FilmSizeUnits_HORIZONTAL);
        const auto vertical = camera.getFilmSize(AEGP_FilmSizeUnits_VERTICAL);
        ASSERT_EQ(horizontal.has_value(), c.horizontal.has_value());
        ASSERT_EQ(vertical.has_value(), c.vertical.has_value());
        if (c.horizontal) {
            EXPECT_FLOAT_EQ(*horizontal, *c.horizontal);
            EXPECT_FLOAT_EQ(*vertical, *c.vertical);
        }
    }
    hostCamera.filmUnits = AEGP_FilmSizeUnits_VERTICAL;
    host.log().clear();
    (void)camera.getFilmSize(AEGP_FilmSizeUnits_VERTICAL);
    EXPECT_EQ(host.log().count("AEGP_GetItemDimensions"), 0) << "no conversion, no dimensions";
    // A layer that is not a camera has no film size, and the host error surfaces.
    EXPECT_THROW(layer()->toCamera().getFilmSize(AEGP_FilmSizeUnits_HORIZONTAL), ae::AfterEffectsAEGPException);
}

TEST_F(StreamTest, BinarySearchesOverKeyframes)
{
    keyAt({10, 20, 30});
    auto stream = rotation();
    struct Case {
        std::int32_t target, from, to;
    };
    // Keys are at frames 10, 20 and 30 (indices 0 to 2). findFromIndex gives the first key at or
    // after the target and findToIndex the last key at or before it, each clamped to the range.
    // Target 21 gives from 2 (frame 30) and to 1 (frame 20); 31 clamps both to 2, and 5 clamps
    // both to 0.
    const std::vector<Case> cases = {{20, 1, 1}, {21, 2, 1}, {31, 2, 2}, {19, 1, 0}, {5, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(stream->findFromIndex(frame(c.target), 0, 2), c.from) << c.target;
        EXPECT_EQ(stream->findToIndex(frame(c.target), 0, 2), c.to) << c.target;
    }
    host.log().clear();
    // A one-index range is answered without reading any keyframe time.
    EXPECT_EQ(stream->findFromIndex(frame(99), 1, 1), 1);
    EXPECT_EQ(stream->findToIndex(frame(99), 2, 2), 2);
    EXPECT_EQ(host.log().count("AEGP_GetKeyframeTime"), 0);
}

TEST_F(StreamTest, DeletingByFrames)
{
    keyAt({10, 20, 30});
    hostRotation().insertKey(A_Time{106, 300}); // 10.6 frames counts as frame 10
    auto stream = rotation();
    ASSERT_EQ(stream->keyframesCount(), 4);

    host.log().clear();
    // A reversed range (7 to 3) and a range with no keys (11 to 19) delete nothing.
    stream->deleteKeyframes(frame(7), frame(3));
    stream->deleteKeyframes(frame(11), frame(19));
    EXPECT_EQ(host.log().count("AEGP_DeleteKeyframe"), 0);

    stream->deleteKeyframe(ae::LayerTime(stream->layer(), A_Time{10, 30})); // the first of frame 10 only
    EXPECT_EQ(stream->keyframesCount(), 3);
    // Deletes the remaining key in frame 10, the one at 10.6 frames.
    stream->deleteKeyframes(frame(10), frame(10));
    EXPECT_EQ(stream->keyframesCount(), 2);

    keyAt({40});
    host.log().clear();
    // Keys at 20, 30 and 40 are deleted from the last index down (2, 1, 0), so each index is still
    // valid when its turn comes.
    stream->clear();
    const auto deletes = host.log().calls("AEGP_DeleteKeyframe");
    ASSERT_EQ(deletes.size(), 3u);
    EXPECT_EQ(deletes[0].args[1], "2");
    EXPECT_EQ(deletes[1].args[1], "1");
    EXPECT_EQ(deletes[2].args[1], "0");
    EXPECT_TRUE(stream->keyframeTimepoints().empty());
    // The leftmost key of an empty stream is a host error.
    EXPECT_THROW(stream->leftmostKeyframe(), ae::AfterEffectsAEGPException);
}

TEST_F(StreamTest, IndicesAreSortedAndDeduplicatedBeforeDeleting)
{
    keyAt({10, 20, 30, 40});
    auto stream = rotation();
    // The indices become {0, 2}, removing frames 10 and 30; deleting index 2 twice would also have
    // removed frame 40, which had moved into that slot.
    stream->deleteKeyframesByAscendingIndices({2, 0, 2});
    ASSERT_EQ(hostRotation().keys.size(), 2u);
    EXPECT_EQ(hostRotation().keys[0].time.value, 20);
    EXPECT_EQ(hostRotation().keys[1].time.value, 40);
}

TEST_F(StreamTest, StreamsWithoutKeyframes)
{
    auto stream = rotation();
    EXPECT_EQ(stream->keyframesCount(), 0);
    stream->clear();
    stream->deleteKeyframe(ae::LayerTime(stream->layer(), A_Time{0, 1}));
    EXPECT_EQ(host.log().count("AEGP_DeleteKeyframe"), 0);
    // A stream without data reports -1 keyframes and no timepoints.
    hostRotation().hasData = false;
    EXPECT_EQ(stream->keyframesCount(), -1);
    EXPECT_TRUE(stream->keyframeTimepoints().empty());
}

TEST_F(StreamTest, BatchesCommitAlsoWhenTheBlockThrows)
{
    auto stream = rotation();
    auto lay = stream->layer();
    // Keys set before the throw are committed, and the exception still propagates.
    EXPECT_THROW(stream->withKeyframer([&](ParamStream::KeyframerContext& keys) {
        keys.setFloat(ae::LayerTime(lay, A_Time{1, 30}), 1.5f);
        keys.setFloat(ae::LayerTime(lay, A_Time{2, 30}), 2.5f);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    ASSERT_EQ(hostRotation().keys.size(), 2u);
    EXPECT_EQ(hostRotation().keys[1].value.one_d, 2.5);

    hostRotation().value.one_d = 7;
    host.log().clear();
    utils::LifetimeDefinition batch;
    // The added key reaches the stream only when the batch lifetime ends. Any use of the keyframer
    // after that throws.
    auto keys = stream->getKeyframer(batch.lifetime());
    keys.addKeyframe(ae::LayerTime(lay, A_Time{5, 30}));
    EXPECT_EQ(host.log().count("AEGP_AddKeyframes"), 1);
    EXPECT_EQ(host.log().count("AEGP_SetAddKeyframe"), 0);
    batch.terminate();
    ASSERT_EQ(hostRotation().keys.size(), 3u);
    try {
        keys.setFloat(ae::LayerTime(lay, A_Time{6, 30}), 1.0f);
        FAIL();
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
}

TEST_F(StreamTest, FlagsExpressionsAndSingleKeyframes)
{
    auto stream = rotation();
    stream->setHidden(true);
    EXPECT_TRUE(hostRotation().hidden);
    // An empty expression is sent as an empty UTF-16 string, not skipped.
    stream->setExpression("");
    EXPECT_EQ(host.log().calls("AEGP_SetExpression")[0].args[2], "u\"\"");
    stream->setExpression("time * 2");
    EXPECT_EQ(hostRotation().expression, u"time * 2");

    const ae::LayerTime at(stream->layer(), A_Time{3, 30});
    // setFloat at a single time adds one key; the host holds the float widened to double.
    stream->setFloat(at, 0.1f);
    ASSERT_EQ(hostRotation().keys.size(), 1u);
    EXPECT_EQ(hostRotation().keys[0].value.one_d, static_cast<double>(0.1f));
    EXPECT_EQ(stream->getFloat(at), 0.1f);
}

TEST_F(StreamTest, StaticValuesAtCompositionTimeZero)
{
    keyAt({0, 30}); // keyed values 0 and 30; the static value is what the view writes
    // The composition time is set to frame 15 to show that the static view ignores it.
    hostComp->item->currentTime = {15, 30};
    auto stream = rotation();
    auto& view = stream->nonTimeVariableView();
    host.log().clear();
    EXPECT_EQ(view.getDouble(), 0.0);
    const auto read = host.log().calls("AEGP_GetNewStreamValue");
    ASSERT_EQ(read.size(), 1u);
    // The value is read at time 0/1, whatever the composition time.
    EXPECT_EQ(read[0].args[2], "1");
    EXPECT_EQ(read[0].args[3], "0/1");
    EXPECT_EQ(read[0].args[4], "0");
    // The value read is disposed straight after use.
    EXPECT_EQ(host.log().count("AEGP_DisposeStreamValue"), 1);

    view.setFloat(0.1f);
    // 0.1f widened to double is 0.10000000149011612.
    EXPECT_EQ(hostRotation().value.one_d, 0.10000000149011612);
    EXPECT_EQ(hostRotation().keys.size(), 2u) << "static writes keep keyframes";
}

TEST_F(StreamTest, ColoursAndFailingReads)
{
    PF_ParamDef colour{};
    colour.param_type = PF_Param_COLOR;
    std::strcpy(reinterpret_cast<char*>(colour.name), "Colour");
    auto& type = host.declareEffect("Coloured", {colour});
    hostsim::EffectInstance& instance = host.addInstance(*hostLayer, type);
    // AEGP_ColorVal lists alpha first, so host (1.0, 0.5, 0.25, 0.0) reads as RGBA (0.5, 0.25,
    // 0.0, 1.0).
    instance.params[1].value.color = AEGP_ColorVal{1.0, 0.5, 0.25, 0.0};
    auto stream = effectStream(layer()->getEffect(0), 1);
    EXPECT_EQ(stream->nonTimeVariableView().getColor(), (utils::RGBA{0.5f, 0.25f, 0.0f, 1.0f}));

    host.log().failOn("AEGP_GetNewStreamValue", A_Err_GENERIC);
    // A failed value read leaves no stream value outstanding.
    EXPECT_THROW(stream->nonTimeVariableView().getDouble(), ae::AfterEffectsAEGPException);
    EXPECT_EQ(host.ledger().outstanding("stream value"), 0u);
}

// Opaque values: a payload behind a stable reference, handled by the effect's arbitrary-data handler.
struct Payload {
    std::string text;
};

class PayloadHandler final : public ae::arbitrary::IArbitraryParamHandler<std::shared_ptr<Payload>> {
public:
    using Value = std::shared_ptr<Payload>;
    // Clone copies the payload deeply, and null stays null.
    Value clone(const Value& v) override { return v ? std::make_shared<Payload>(*v) : nullptr; }
    ae::arbitrary::Order compare(const Value&, const Value&) override { return ae::arbitrary::Order::NotEqual; }
    Value deserialize(std::string_view text) override { return std::make_shared<Payload>(Payload{std::string(text)}); }
    void dispose(const Value&) override { ++disposed; }
    // The flat size counts a trailing NUL, so a null value flattens to 1 byte.
    std::uint32_t flatSize(const Value& v) override { return v ? static_cast<std::uint32_t>(v->text.size() + 1) : 1; }
    Value interpolate(const Value& a, const Value&, double) override { return a; }
    Value newValue() override { return std::make_shared<Payload>(Payload{"default"}); }
    std::string serialize(const Value& v) override { return v ? v->text : std::string(); }
    // Counts the host's Dispose callbacks for the tests to check.
    int disposed = 0;
};

// These are globals because payloadEffect is a plain function pointer that cannot capture the
// handler.
std::shared_ptr<PayloadHandler> payloadHandler;
void* payloadRefcon = nullptr;

PF_Err payloadEffect(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef*[], PF_LayerDef*, void* extra)
{
    try {
        if (cmd == PF_Cmd_PARAMS_SETUP) {
            PF_ParamDef def{};
            def.param_type = PF_Param_ARBITRARY_DATA;
            std::strcpy(reinterpret_cast<char*>(def.name), "Payload");
            // The refcon in the parameter definition is how handleArbitrary finds the handler on
            // later callbacks.
            def.u.arb_d.refconPV = payloadRefcon;
            def.uu.id = 1;
            // The count covers the default input parameter plus the payload, which is why the
            // tests open index 1.
            out->num_params = 2;
            return in->inter.add_param(in->effect_ref, -1, &def);
        }
        if (cmd == PF_Cmd_ARBITRARY_CALLBACK) {
            // Each callback runs on its own lifetime, ended before returning to the host.
            utils::LifetimeDefinition command;
            ae::arbitrary::handleArbitrary(ae::InData(in), static_cast<PF_ArbParamsExtra*>(extra), command.lifetime());
            command.terminate();
        }
        return PF_Err_NONE;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

class OpaqueValueTest : public StreamTest {
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        // The handler and refcon must exist before the effect is applied, because its parameter
        // setup reads payloadRefcon.
        payloadHandler = std::make_shared<PayloadHandler>();
        payloadRefcon = ae::arbitrary::handlerReference(payloadHandler);
        host.applyEffect(*hostLayer, host.registerEffect("Payload", payloadEffect));
        stream = effectStream(layer()->getEffect(0), 1);
    }
    void TearDown() override
    {
        // The stream goes first, then the host, and only then the stable reference that the host's
        // callbacks may still use.
        stream.reset();
        StreamTest::TearDown();
        utils::disposeStableReference(payloadRefcon);
        payloadHandler.reset();
    }
    std::shared_ptr<ParamStream> stream;
};

TEST_F(OpaqueValueTest, ValuesAreKeptByTheHostAndStayLockedForTheLifetime)
{
    auto& view = stream->nonTimeVariableView();
    utils::LifetimeDefinition first;
    // The read value keeps its handle locked for as long as the lifetime lasts.
    auto initial = view.getArbValue<Payload>(first.lifetime());
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->text, "default");
    EXPECT_EQ(host.ledger().outstanding("pf handle lock"), 1u);

    auto replacement = std::make_shared<Payload>(Payload{"tracked"});
    view.setArbValue(replacement);
    EXPECT_EQ(payloadHandler->disposed, 0) << "a value read on a lifetime stays while the lifetime lasts";
    EXPECT_EQ(initial->text, "default");
    first.terminate();
    EXPECT_EQ(payloadHandler->disposed, 1) << "then the host drops it through the effect's Dispose";
    utils::LifetimeDefinition read;
    EXPECT_EQ(view.getArbValue<Payload>(read.lifetime()), replacement) << "adopted, not copied";
    // Asking for a different value type than the handler's throws.
    EXPECT_THROW(view.getArbValue<std::string>(read.lifetime()), utils::IllegalStateException);
    read.terminate();

    const std::weak_ptr<Payload> watch = replacement;
    replacement.reset();
    // Storing null reads back as nullptr, and the previous value is disposed.
    view.setArbValue<Payload>(nullptr);
    utils::LifetimeDefinition empty;
    EXPECT_EQ(view.getArbValue<Payload>(empty.lifetime()), nullptr);
    empty.terminate();
    EXPECT_EQ(payloadHandler->disposed, 2);
    EXPECT_TRUE(watch.expired()) << "the host's Dispose ended the reference it adopted";
}

TEST_F(OpaqueValueTest, FailedWritesGiveTheNewHandleBack)
{
    auto& view = stream->nonTimeVariableView();
    // Each of the three failure points throws, and the stored value and handle count stay as they
    // were.
    host.log().nullOutOn("host_lock_handle");
    EXPECT_THROW(view.setArbValue(std::make_shared<Payload>(Payload{"lost"})), utils::NullReferenceException);
    host.log().failOn("AEGP_SetStreamValue", A_Err_GENERIC);
    EXPECT_THROW(view.setArbValue(std::make_shared<Payload>(Payload{"lost"})), ae::AfterEffectsAEGPException);
    host.log().nullOutOn("host_new_handle");
    EXPECT_THROW(view.setArbValue(std::make_shared<Payload>(Payload{"lost"})), utils::NullReferenceException);
    utils::LifetimeDefinition read;
    EXPECT_EQ(view.getArbValue<Payload>(read.lifetime())->text, "default");
    read.terminate();
    EXPECT_EQ(host.ledger().outstanding("pf handle"), 1u) << "only the stream's own value";
}

TEST_F(StreamTest, AnOpaqueValueWithoutHandleIsANullReference)
{
    PF_ParamDef opaque{};
    opaque.param_type = PF_Param_ARBITRARY_DATA;
    auto& type = host.declareEffect("Opaque", {opaque});
    host.addInstance(*hostLayer, type);
    auto stream = effectStream(layer()->getEffect(0), 1);
    // A parameter whose definition has no handler reference yields a null reference on read.
    EXPECT_THROW(stream->nonTimeVariableView().getArbValue<Payload>(lifetime.lifetime()),
                 utils::NullReferenceException);
}

} // namespace
