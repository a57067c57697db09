// The 2-D mask loaded inside a host command and, through a generic call, outside one.
#include "HostFixture.h"
#include "MaskBytes.h"

#include "components/inputs/Mask2DInputs.h"

#include "ae/HostErrors.h"
#include "corvane/wn/TrackerInputs.h"
#include "framework/effect/AEGPEffect.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using components::inputs::AEGPMask2DInput;
using components::inputs::PFMask2DInput;
using framework::effect::PFEffect;

using Bytes = componentstest::MaskBytes;
using componentstest::bytesOf;

// The alpha the mask layer paints at a frame, column and row (row 0 on top).
int paintedAlpha(A_long frame, A_long x, A_long y)
{
    // Each value mixes column, row and frame, so a wrong frame, a flipped row or a swapped axis
    // gives other bytes, and & 0xFF keeps it within 0..255. Example: frame 7, x 639, y 359 gives
    // 1917 + 1795 + 49 = 3761, and 3761 & 0xFF = 177.
    return (x * 3 + y * 5 + frame * 7) & 0xFF;
}

// An effect on a 1920 x 1080 layer whose 2-D mask may be the 640 x 360 layer "Mask".
class MaskInputs : public componentstest::HostFixture {
protected:
    void SetUp() override
    {
        makeEffect();
        // Added after makeEffect and before applyEffect. Its 640 x 360 size differs from the 1920
        // x 1080 effect layer, so a 640 x 360 result shows that the mask keeps its own size.
        mask = &host.project().addLayer(*comp, "Mask");
        mask->width = 640;
        mask->height = 360;
        // Every frame paints the whole world. The first channel, which is alpha in the host's
        // pixel order, takes paintedAlpha, while red, green and blue stay 255, so the default
        // Alpha channel carries the pattern.
        mask->frames = [](A_long frame, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    world.pixel8(x, y) = {static_cast<A_u_char>(paintedAlpha(frame, x, y)), 255, 255, 255};
                }
            }
        };
        fx = &host.applyEffect(*layer, *type);
    }

    // The layer control holds the chosen layer's id in one_d. A new instance holds 0, which the
    // loads below treat as no layer.
    void chooseMaskLayer() { fx->params.at(layerIndex()).value.one_d = mask->id; }
    std::int32_t layerIndex() const { return indexOf(params::SolidWatchParams::Masks::get().layer); }

    // The mask the layer's alpha gives at a frame: its top row last.
    static Bytes expectedAt(A_long frame)
    {
        // The loaded mask's row 0 is the layer's bottom row, so layer row y lands at 359 - y: the
        // top row 0 goes to row 359 and the bottom row 359 goes to row 0.
        Bytes rows(360, std::vector<int>(640));
        for (A_long y = 0; y < 360; ++y) {
            for (A_long x = 0; x < 640; ++x) {
                rows[359 - y][x] = paintedAlpha(frame, x, y);
            }
        }
        return rows;
    }

    // The identity of the instance, kept inside a command.
    framework::effect::AEGPEffectConstructorArgs keptIdentity()
    {
        // The constructor arguments can only be taken inside a command. The optional carries them
        // out of the lambda so that an AEGPMask2DInput can be built for idle ticks.
        std::optional<framework::effect::AEGPEffectConstructorArgs> kept;
        inCommand(*fx, [&](PFEffect& effect) { kept.emplace(framework::effect::sublimate(effect)); });
        return *kept;
    }

    hostsim::Layer* mask = nullptr;
    hostsim::EffectInstance* fx = nullptr;
};

TEST_F(MaskInputs, InsideACommandTheLayerIsCheckedOutAtTheFramesTimeAndConverted)
{
    chooseMaskLayer();
    // The composition's current time is set to 2, but the checkout must still use the frame passed
    // to load, which is 7.
    comp->item->currentTime = {2, 30};
    inCommand(*fx, [&](PFEffect& effect) {
        utils::LifetimeDefinition caller;
        const auto loaded = PFMask2DInput(effect).load(utils::Frame{7}, caller.lifetime());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(bytesOf(loaded->image(), 640, 360), expectedAt(7)) << "the mask layer's own size, at frame 7";
        caller.terminate();
    });
    // One checkout and one matching check-in: the load takes the layer once and gives it back
    // before the command returns.
    const auto checkouts = host.log().calls("checkout_param");
    ASSERT_EQ(checkouts.size(), 1u);
    // The checkout arguments are the parameter index, then the time as value, step and scale, so
    // frame 7 is time 7/30.
    EXPECT_EQ(checkouts[0].args.at(1), std::to_string(layerIndex()));
    EXPECT_EQ(checkouts[0].args.at(2), "7") << "frame × the frame duration's value";
    EXPECT_EQ(checkouts[0].args.at(3), "1") << "the command's time step";
    EXPECT_EQ(checkouts[0].args.at(4), "30") << "the frame duration's scale";
    EXPECT_EQ(host.log().count("checkin_param"), 1);
}

// A mask layer that starts elsewhere in the composition than the footage: each footage frame gets the
// mask frame that the composition shows beside it, inside a command and on an idle tick alike.
TEST_F(MaskInputs, EachFrameGetsTheMaskFrameTheCompositionShowsBesideIt)
{
    chooseMaskLayer();
    // Built once, before any offset changes, so each later load must follow the offsets as they
    // stand at that moment.
    const auto outside = std::make_shared<AEGPMask2DInput>(keptIdentity());
    // Composition frames where the footage's and the mask's frame 0 lie.
    struct Case {
        const char* label;
        A_long footageStart, maskStart;
    };
    const Case cases[] = {
        {"the mask starts later", 2, 9}, {"the mask starts earlier", 9, 2}, {"both start at 0", 0, 0}};
    for (const Case& c : cases) {
        layer->offset = {c.footageStart, 30};
        mask->offset = {c.maskStart, 30};
        for (const A_long frame : {7, 12}) {
            SCOPED_TRACE(std::string(c.label) + ", footage frame " + std::to_string(frame));
            // Example: with footage at 2 and mask at 9, footage frame 7 is composition frame 9 and
            // so mask frame 0, and frame 12 gives mask frame 5. With 9 and 2, frame 7 is
            // composition frame 16 and mask frame 14.
            const A_long compositionFrame = c.footageStart + frame;
            const A_long shownMaskFrame = compositionFrame - c.maskStart;
            inCommand(*fx, [&](PFEffect& effect) {
                utils::LifetimeDefinition caller;
                const auto loaded = PFMask2DInput(effect).load(utils::Frame{frame}, caller.lifetime());
                ASSERT_TRUE(loaded);
                EXPECT_EQ(bytesOf(loaded->image(), 640, 360), expectedAt(shownMaskFrame)) << "inside a command";
                caller.terminate();
            });
            // Outside any command, the load goes through the kept identity and must still give the
            // same mask frame as the in-command load.
            onIdleTick([&] {
                utils::LifetimeDefinition caller;
                const auto loaded = outside->load(utils::Frame{frame}, caller.lifetime());
                ASSERT_TRUE(loaded);
                EXPECT_EQ(bytesOf(loaded->image(), 640, 360), expectedAt(shownMaskFrame)) << "on an idle tick";
                caller.terminate();
            });
        }
    }
}

TEST_F(MaskInputs, NoLayerGivesNoMaskAndAFailureStillChecksTheLayerIn)
{
    // With no layer chosen, the load gives nothing, yet the layer parameter is still checked in
    // once.
    inCommand(*fx, [&](PFEffect& effect) {
        utils::LifetimeDefinition caller;
        EXPECT_FALSE(PFMask2DInput(effect).load(utils::Frame{0}, caller.lifetime()));
        caller.terminate();
    });
    EXPECT_EQ(host.log().count("checkin_param"), 1);

    chooseMaskLayer();
    // The input has no reader for BGRA32, so the conversion step throws after the checkout.
    host.pixelFormatAnswer = PF_PixelFormat_BGRA32;
    inCommand(*fx, [&](PFEffect& effect) {
        utils::LifetimeDefinition caller;
        try {
            PFMask2DInput(effect).load(utils::Frame{0}, caller.lifetime());
            ADD_FAILURE() << "no reader for that format";
        } catch (const utils::IllegalStateException& e) {
            EXPECT_STREQ(e.what(), "Impossible branch");
        }
        caller.terminate();
    });
    EXPECT_EQ(host.log().count("checkout_param"), 2);
    EXPECT_EQ(host.log().count("checkin_param"), 2) << "checked in after the failure";
    const auto order = host.log().names();
    // When searching from the end, a smaller distance means a later call, so the last check-in
    // must lie nearer the end than the last pixel-format query.
    const auto lastCheckin = std::find(order.rbegin(), order.rend(), "checkin_param");
    const auto lastFormat = std::find(order.rbegin(), order.rend(), "get_pixel_format");
    EXPECT_LT(lastCheckin - order.rbegin(), lastFormat - order.rbegin()) << "the check-in comes after the failing step";
}

TEST_F(MaskInputs, ALayerControlMissingFromTheParameterTableIsANullReference)
{
    inCommand(*fx, [&](PFEffect& effect) {
        // Same host data but an empty parameter info storage, so the layer control's index cannot
        // be found.
        PFEffect bare(effect.inData(), effect.outData(), effect.params(),
                      std::make_shared<const framework::ecw::EcwParamInfoStorage>(), effect.lifetime());
        utils::LifetimeDefinition caller;
        try {
            PFMask2DInput(bare).load(utils::Frame{0}, caller.lifetime());
            ADD_FAILURE() << "the layer control's index is required";
        } catch (const utils::NullReferenceException& e) {
            EXPECT_STREQ(e.what(), "Required value was null.");
        }
        caller.terminate();
    });
    // The index lookup fails before anything reaches the host, so no parameter is checked out.
    EXPECT_EQ(host.log().count("checkout_param"), 0);
}

TEST_F(MaskInputs, OnAnIdleTickTheMaskComesFromOneGenericCall)
{
    const AEGPMask2DInput outside(keptIdentity());
    auto input = std::make_shared<AEGPMask2DInput>(outside);
    // Clearing the log drops the calls made while keeping the identity, so the counts below cover
    // only these loads.
    host.log().clear();
    onIdleTick([&] {
        utils::LifetimeDefinition caller;
        EXPECT_FALSE(input->load(utils::Frame{3}, caller.lifetime()));
        caller.terminate();
    });
    EXPECT_EQ(host.log().count("AEGP_EffectCallGeneric"), 0) << "no layer: the effect is not called";

    chooseMaskLayer();
    onIdleTick([&] {
        utils::LifetimeDefinition caller;
        const auto loaded = input->load(utils::Frame{3}, caller.lifetime());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(bytesOf(loaded->image(), 640, 360), expectedAt(3)) << "the same mask as inside a command";
        caller.terminate();
    });
    // One generic call per idle-tick load, and inside that call every checkout is matched by a
    // check-in.
    EXPECT_EQ(host.log().count("AEGP_EffectCallGeneric"), 1);
    EXPECT_EQ(host.log().count("checkout_param"), host.log().count("checkin_param"));
}

TEST_F(MaskInputs, AStoredValueThatNamesNoLayerIdChoosesNoLayer)
{
    // What a damaged project may store in the layer control: nothing within the range of a 32-bit id.
    auto input = std::make_shared<AEGPMask2DInput>(keptIdentity());
    // Each value lies outside the signed 32-bit range. 2147483648 is one above its top and
    // -2147483649 one below its bottom. 4294967296 + 7 would become 7 if wrapped modulo 2^32.
    for (const double stored :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 4294967296.0 + 7, 2147483648.0, -2147483649.0, 1e300}) {
        fx->params.at(layerIndex()).value.one_d = stored;
        host.log().clear();
        onIdleTick([&] {
            utils::LifetimeDefinition caller;
            EXPECT_FALSE(input->load(utils::Frame{3}, caller.lifetime())) << stored;
            caller.terminate();
        });
        EXPECT_EQ(host.log().count("AEGP_EffectCallGeneric"), 0) << stored;
    }
}

TEST_F(MaskInputs, OutsideACommandFailuresAreTheHostsOrTheDispatchers)
{
    auto input = std::make_shared<AEGPMask2DInput>(keptIdentity());
    chooseMaskLayer();
    utils::LifetimeDefinition caller;

    // A host error inside the command comes back as the generic call's error.
    host.log().failOn("checkout_param", PF_Err_OUT_OF_MEMORY);
    try {
        input->load(utils::Frame{0}, caller.lifetime());
        ADD_FAILURE() << "the host error of the generic call";
    } catch (const ae::AfterEffectsAEGPException& e) {
        EXPECT_EQ(e.code(), PF_Err_OUT_OF_MEMORY);
    }

    // An ordinary failure is handled by the command's dispatch: no mask.
    host.pixelFormatAnswer = PF_PixelFormat_BGRA32;
    EXPECT_FALSE(input->load(utils::Frame{0}, caller.lifetime()));
    // The extra checkout is the one that failed with the host error and so had nothing to check
    // in. The pixel-format failure's checkout was checked in.
    EXPECT_EQ(host.log().count("checkout_param"), host.log().count("checkin_param") + 1) << "the failed one";
    // Resetting the format leaves the removed effect as the only cause of the next failure.
    host.pixelFormatAnswer.reset();

    // A vanished effect fails the load.
    host.removeEffect(*fx);
    EXPECT_THROW(input->load(utils::Frame{0}, caller.lifetime()), framework::effect::InstanceGoneException);
    caller.terminate();
}

// What the core gets through the binding's mask callbacks, over both variants.
TEST_F(MaskInputs, TheCoreGetsTheMaskNoneOrNoneAndOneErrorLine)
{
    auto outside = std::make_shared<AEGPMask2DInput>(keptIdentity());
    utils::LifetimeDefinition structs;
    // The binding wraps the input in a C struct holding a callback and its data pointer. structs
    // owns that struct until it is terminated at the end.
    const wn_Mask2DInput& fromIdle = *corvane::wn::toWnMask2DInput(outside, structs.lifetime());

    // With no layer, the callback returns a null mask instead of throwing into the core.
    wn_LoadedMask none = fromIdle.load2DMaskAt(fromIdle.data, 4);
    EXPECT_EQ(none.mask, nullptr) << "no layer";

    chooseMaskLayer();
    wn_LoadedMask loaded = fromIdle.load2DMaskAt(fromIdle.data, 4);
    ASSERT_NE(loaded.mask, nullptr);
    EXPECT_EQ(bytesOf(loaded.mask, 640, 360), expectedAt(4));
    wn_img1b_delete(loaded.mask); // the core's to free

    inCommand(*fx, [&](PFEffect& effect) {
        utils::LifetimeDefinition commandStructs;
        const wn_Mask2DInput& inside =
            *corvane::wn::toWnMask2DInput(std::make_shared<PFMask2DInput>(effect), commandStructs.lifetime());
        wn_LoadedMask again = inside.load2DMaskAt(inside.data, 4);
        ASSERT_NE(again.mask, nullptr);
        EXPECT_EQ(bytesOf(again.mask, 640, 360), expectedAt(4));
        wn_img1b_delete(again.mask);
        commandStructs.terminate();
    });

    // A failure after the mask image was made: the binding's lifetime frees that image.
    host.suites().colorCallbacks.Luminance = [](PF_ProgPtr, PF_Pixel*, A_long*) -> PF_Err {
        return PF_Err_BAD_CALLBACK_PARAM;
    };
    // Popup values count from 1, so Luminance, the fifth item, is stored as 5.
    fx->params.at(indexOf(params::SolidWatchParams::Masks::get().channel)).value.one_d = 5; // Luminance
    inCommand(*fx, [&](PFEffect& effect) {
        utils::LifetimeDefinition commandStructs;
        const wn_Mask2DInput& inside =
            *corvane::wn::toWnMask2DInput(std::make_shared<PFMask2DInput>(effect), commandStructs.lifetime());
        const std::size_t errorsBefore = log.linesAt("Error").size();
        // The callback turns the failure into a null mask and one Error line rather than letting
        // the exception reach the core.
        const wn_LoadedMask failed = inside.load2DMaskAt(inside.data, 4);
        EXPECT_EQ(failed.mask, nullptr);
        EXPECT_EQ(log.linesAt("Error").size(), errorsBefore + 1) << "one Error line";
        commandStructs.terminate();
    });
    structs.terminate();
}

} // namespace
