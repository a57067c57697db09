// Host callbacks without a plug-in: declared parameters, checkouts, layer pixels and event records.
#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

namespace {

using hostsim::Host;

// The name is copied into `def.name` with `strcpy`, so it must fit. The choices text is stored as
// a pointer, not copied. `num_choices` is always 2, and the value is cut to an `A_short`.
PF_ParamDef popup(const char* name, const char* choices, A_long value)
{
    PF_ParamDef def{};
    def.param_type = PF_Param_POPUP;
    std::strcpy(reinterpret_cast<char*>(def.name), name);
    def.u.pd.value = def.u.pd.dephault = static_cast<A_short>(value);
    def.u.pd.num_choices = 2;
    def.u.pd.u.namesptr = choices;
    return def;
}

// Defaults to no layer, so nothing is chosen until the parameter's value is set to a layer id.
PF_ParamDef layerChoice(const char* name)
{
    PF_ParamDef def{};
    def.param_type = PF_Param_LAYER;
    std::strcpy(reinterpret_cast<char*>(def.name), name);
    def.u.ld.dephault = PF_LayerDefault_NONE;
    return def;
}

class DeclaredEffect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mask is added before Clip, and the effect sits on Clip. The instance's parameters are 0,
        // its own layer; 1, Mode; and 2, Mask Layer.
        comp = &host.project().addComp("Comp", 8, 4, {1, 24});
        mask = &host.project().addLayer(*comp, "Mask");
        layer = &host.project().addLayer(*comp, "Clip");
        type = &host.declareEffect("Declared", {popup("Mode", "A|B", 2), layerChoice("Mask Layer")});
        fx = &host.addInstance(*layer, *type);
    }

    Host host;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* mask = nullptr;
    hostsim::Layer* layer = nullptr;
    hostsim::EffectType* type = nullptr;
    hostsim::EffectInstance* fx = nullptr;
};

TEST_F(DeclaredEffect, CheckedOutLayerParametersCarryThatLayersPixels)
{
    // In-data at the time 2/24.
    PF_InData in = host.makeInData(fx, nullptr, A_Time{2, 24});
    PF_ParamDef own{}, chosen{}, none{};
    ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 0, in.current_time, in.time_step, in.time_scale, &own),
              PF_Err_NONE);
    ASSERT_NE(own.u.ld.data, nullptr) << "parameter 0 is the effect's own layer";
    EXPECT_EQ(own.u.ld.width, 8);
    // The rows are padded: each holds more than 8 pixels × 4 bytes.
    EXPECT_GT(own.u.ld.rowbytes, 8 * 4);
    ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 2, in.current_time, in.time_step, in.time_scale, &none),
              PF_Err_NONE);
    EXPECT_EQ(none.u.ld.data, nullptr) << "no layer chosen";
    // A layer parameter is pointed at a layer by storing that layer's id as its value.
    fx->params[2].value.one_d = mask->id;
    ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 2, in.current_time, in.time_step, in.time_scale, &chosen),
              PF_Err_NONE);
    EXPECT_NE(chosen.u.ld.data, nullptr);
    // Every checkout is checked in, the empty one included, which is what brings the ledger back
    // to zero.
    for (PF_ParamDef* def : {&own, &chosen, &none})
        EXPECT_EQ(in.inter.checkin_param(in.effect_ref, def), PF_Err_NONE);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(DeclaredEffect, ALayerParameterShowsTheChosenLayersFrameOfTheSameCompositionMoment)
{
    std::vector<A_long> maskFrames, ownFrames;
    // The frame sources record which frame number each layer was asked to draw.
    mask->frames = [&](A_long frame, hostsim::World&) { maskFrames.push_back(frame); };
    layer->frames = [&](A_long frame, hostsim::World&) { ownFrames.push_back(frame); };
    fx->params[2].value.one_d = mask->id;
    // Starts are where each layer's frame 0 lies in the composition (24 frames a second).
    struct Case {
        const char* label;
        A_Time effectLayerStart, maskStart;
        A_long effectFrame, maskFrame;
    };
    // Worked cases at 24 frames a second. In "mask starts later", effect frame 10 at offset 2/24
    // is composition time 12/24, which is mask frame 12 − 9 = 3. In "other time scales", an offset
    // of 1/1 puts frame 0 at 24/24, and the mask starts at 1/2 = 12/24, giving frame 12. In
    // "before the composition", frame 6 − 4 gives 2/24, which is mask frame 2.
    const Case cases[] = {
        {"both at 0", {0, 1}, {0, 1}, 5, 5},
        {"mask starts later", {2, 24}, {9, 24}, 10, 3},
        {"mask starts earlier", {9, 24}, {2, 24}, 3, 10},
        {"starts in other time scales", {1, 1}, {1, 2}, 0, 12},
        {"effect layer starts before the composition", {-4, 24}, {0, 1}, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        layer->offset = c.effectLayerStart;
        mask->offset = c.maskStart;
        maskFrames.clear();
        ownFrames.clear();
        PF_InData in = host.makeInData(fx, nullptr, A_Time{c.effectFrame, 24});
        PF_ParamDef chosen{}, own{};
        // Checked out with the case's frame as current time, a step of 1 and a scale of 24.
        ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 2, c.effectFrame, 1, 24, &chosen), PF_Err_NONE);
        ASSERT_EQ(in.inter.checkout_param(in.effect_ref, 0, c.effectFrame, 1, 24, &own), PF_Err_NONE);
        EXPECT_EQ(maskFrames, std::vector<A_long>{c.maskFrame});
        EXPECT_EQ(ownFrames, std::vector<A_long>{c.effectFrame}) << "the effect's own layer at its own time";
        EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &chosen), PF_Err_NONE);
        EXPECT_EQ(in.inter.checkin_param(in.effect_ref, &own), PF_Err_NONE);
    }

    // The latest time of the effect layer, which starts a frame in, is no moment of the composition.
    layer->offset = {1, 24};
    maskFrames.clear();
    PF_InData in = host.makeInData(fx, nullptr, A_Time{0, 24});
    PF_ParamDef beyond{};
    // Refused with `PF_Err_INTERNAL_STRUCT_DAMAGED`, and the mask's frame source is never called.
    EXPECT_EQ(in.inter.checkout_param(in.effect_ref, 2, std::numeric_limits<A_long>::max(), 1, 24, &beyond),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(maskFrames.empty());
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(DeclaredEffect, DefinitionTextsAreKeptByTheHost)
{
    std::string choices = "Fast|Exact";
    PF_ParamDef def = popup("Quality", choices.c_str(), 1);
    // A type registered with a null entry, whose token names the type itself; in-data is then
    // built for the type alone, with no instance.
    hostsim::EffectType& declared = host.registerEffect("Other", nullptr);
    declared.token.type = &declared;
    PF_InData in = host.makeInData(nullptr, &declared, std::nullopt);
    // An index of -1 appends the parameter, which is why it is read back with `back()`.
    ASSERT_EQ(in.inter.add_param(in.effect_ref, -1, &def), PF_Err_NONE);
    // The caller's text changes after `add_param`; the host's copy must not follow it.
    choices.assign("overwritten");
    EXPECT_STREQ(declared.params.back().def.u.pd.u.namesptr, "Fast|Exact");
    EXPECT_DOUBLE_EQ(fx->params[1].value.one_d, 2) << "the declared value starts the stream";
}

TEST_F(DeclaredEffect, UpdatedParameterInterfaceReachesLaterCheckouts)
{
    PF_InData in = host.makeInData(fx, nullptr, std::nullopt);
    // Starts from the instance's current interface copy of parameter 1.
    PF_ParamDef def = fx->paramUi[1];
    def.ui_flags = PF_PUI_DISABLED;
    ASSERT_EQ(host.suites().paramUtils.PF_UpdateParamUI(in.effect_ref, 1, &def), PF_Err_NONE);
    PF_ParamDef out{};
    in.inter.checkout_param(in.effect_ref, 1, in.current_time, in.time_step, in.time_scale, &out);
    EXPECT_EQ(out.ui_flags, PF_PUI_DISABLED);
    in.inter.checkin_param(in.effect_ref, &out);
    // This instance has parameters 0 to 2, so index 9 is refused.
    EXPECT_EQ(host.suites().paramUtils.PF_UpdateParamUI(in.effect_ref, 9, &def), PF_Err_BAD_CALLBACK_PARAM);
}

TEST_F(DeclaredEffect, AParameterInterfaceUpdateSetsACheckBoxButNoOtherValue)
{
    PF_ParamDef box{};
    box.param_type = PF_Param_CHECKBOX;
    std::strcpy(reinterpret_cast<char*>(box.name), "Estimate");
    box.u.bd.value = box.u.bd.dephault = 1;
    // The check box comes first, so it is parameter 1 and the popup is parameter 2.
    hostsim::EffectType& boxed = host.declareEffect("Boxed", {box, popup("Mode", "A|B", 2)});
    hostsim::EffectInstance& instance = host.addInstance(*layer, boxed);
    PF_InData in = host.makeInData(&instance, nullptr, std::nullopt);
    ASSERT_DOUBLE_EQ(instance.params[1].value.one_d, 1);

    PF_ParamDef off = instance.paramUi[1];
    off.u.bd.value = 0;
    ASSERT_EQ(host.suites().paramUtils.PF_UpdateParamUI(in.effect_ref, 1, &off), PF_Err_NONE);
    // An interface update carries a check box's value into its stream.
    EXPECT_DOUBLE_EQ(instance.params[1].value.one_d, 0) << "a check box shows the value it is given";
    PF_ParamDef on = off;
    on.u.bd.value = 1;
    ASSERT_EQ(host.suites().paramUtils.PF_UpdateParamUI(in.effect_ref, 1, &on), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(instance.params[1].value.one_d, 1);

    PF_ParamDef other = instance.paramUi[2];
    // Asking for popup value 1 leaves the stream at the declared 2.
    other.u.pd.value = 1;
    ASSERT_EQ(host.suites().paramUtils.PF_UpdateParamUI(in.effect_ref, 2, &other), PF_Err_NONE);
    EXPECT_DOUBLE_EQ(instance.params[2].value.one_d, 2) << "a popup's update changes only its look";
}

TEST_F(DeclaredEffect, RemovedObjectsAnswerWithoutDangling)
{
    AEGP_EffectRefH effect = nullptr;
    ASSERT_EQ(host.suites().pfInterface.AEGP_GetNewEffectForEffect(host.pluginId, fx->ref(), &effect), A_Err_NONE);
    // After this, the effect reference points at an instance that is gone.
    host.closeProject(); // a declared type gets no commands
    const A_Time t{0, 24};
    EXPECT_EQ(
        host.suites().effect.AEGP_EffectCallGeneric(host.pluginId, effect, &t, PF_Cmd_COMPLETELY_GENERAL, nullptr),
        A_Err_PARAMETER);
    // The stale reference can still be disposed without error.
    EXPECT_EQ(host.suites().effect.AEGP_DisposeEffect(effect), A_Err_NONE);
    AEGP_LayerH removed = reinterpret_cast<AEGP_LayerH>(mask);
    const A_long maskId = mask->id;
    host.project().removeLayer(*mask);
    AEGP_LayerH found = nullptr;
    // The removed layer's id no longer resolves within the composition.
    EXPECT_EQ(host.suites().layer.AEGP_GetLayerFromLayerID(reinterpret_cast<AEGP_CompH>(comp), maskId, &found),
              A_Err_PARAMETER);
    AEGP_LayerIDVal id = 0;
    EXPECT_EQ(host.suites().layer.AEGP_GetLayerID(removed, &id), A_Err_NONE) << "a kept handle still reads";
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(EventRecords, ConversionCallbacksApplyTheAffineMapsBothWays)
{
    Host host;
    Host::EventSetup setup;
    // The maps send x to −y + 10 and y to x + 20; (1, 0) becomes (10, 21). Coordinates are 16.16
    // fixed point, so `1 << 16` is 1.0.
    setup.layerToComp = Host::Affine{0, -1, 1, 0, 10, 20}; // a quarter turn and a shift
    setup.sourceToFrame = Host::Affine{0.5, 0, 0, 0.5, 0, 0};
    PF_EventExtra extra = host.makeEventExtra(setup);
    const struct {
        PF_FixedPoint in;
        PF_FixedPoint comp;
    } cases[] = {
        {{0, 0}, {10 << 16, 20 << 16}}, {{1 << 16, 0}, {10 << 16, 21 << 16}}, {{0, 1 << 16}, {9 << 16, 20 << 16}}};
    for (const auto& c : cases) {
        PF_FixedPoint pt = c.in;
        ASSERT_EQ(extra.cbs.layer_to_comp(extra.cbs.refcon, extra.contextH, 0, 24, &pt), PF_Err_NONE);
        EXPECT_EQ(pt.x, c.comp.x);
        EXPECT_EQ(pt.y, c.comp.y);
        // `comp_to_layer` is the inverse, so it brings the point back to the input.
        ASSERT_EQ(extra.cbs.comp_to_layer(extra.cbs.refcon, extra.contextH, 0, 24, &pt), PF_Err_NONE);
        EXPECT_EQ(pt.x, c.in.x);
        EXPECT_EQ(pt.y, c.in.y);
    }
    PF_FixedPoint pt{4 << 16, 6 << 16};
    // The half scale takes (4, 6) to (2, 3), and `frame_to_source` takes it back to (4, 6).
    extra.cbs.source_to_frame(extra.cbs.refcon, extra.contextH, &pt);
    EXPECT_EQ(pt.x, 2 << 16);
    extra.cbs.frame_to_source(extra.cbs.refcon, extra.contextH, &pt);
    EXPECT_EQ(pt.y, 6 << 16);
    // An injected code replaces the callback's own answer.
    host.log().failOn("layer_to_comp", PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(extra.cbs.layer_to_comp(extra.cbs.refcon, extra.contextH, 0, 24, &pt), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(EventRecords, DrawbotCallsLookUpEverythingTheyAreHanded)
{
    Host host;
    auto& s = host.suites();
    DRAWBOT_DrawRef reference = nullptr;
    // A context that the host never issued.
    PF_Context noEvent{};
    EXPECT_EQ(s.customUI.PF_GetDrawingReference(&noEvent, &reference), PF_Err_BAD_CALLBACK_PARAM) << "outside an event";
    PF_EventExtra extra = host.makeEventExtra({});
    // Even once an event record exists, a context other than the record's own is refused.
    EXPECT_EQ(s.customUI.PF_GetDrawingReference(&noEvent, &reference), PF_Err_BAD_CALLBACK_PARAM) << "another context";
    ASSERT_EQ(s.customUI.PF_GetDrawingReference(extra.contextH, &reference), PF_Err_NONE);
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    ASSERT_EQ(s.drawbot.GetSupplier(reference, &supplier), kSPNoError);
    ASSERT_EQ(s.drawbot.GetSurface(reference, &surface), kSPNoError);
    const DRAWBOT_ColorRGBA red{1, 0, 0, 1};
    DRAWBOT_PenRef pen = nullptr;
    DRAWBOT_PathRef path = nullptr;
    ASSERT_EQ(s.supplier.NewPen(supplier, &red, 2, &pen), kSPNoError);
    ASSERT_EQ(s.supplier.NewPath(supplier, &path), kSPNoError);
    EXPECT_EQ(s.path.MoveTo(path, 1, 2), kSPNoError);
    EXPECT_EQ(s.surface.StrokePath(surface, pen, path), kSPNoError);
    // The ledger logs one fault per refused context, so there are two so far.
    ASSERT_EQ(host.ledger().faults().size(), 2u) << "the two refused contexts";

    // A path address the host never handed out.
    const auto neverIssued = reinterpret_cast<DRAWBOT_PathRef>(std::uintptr_t{0x7a0008});
    // The calls run while the array is built, in the order listed; braced initializers are
    // evaluated left to right.
    const struct {
        const char* what;
        SPErr code;
    } refused[] = {
        {"kinds swapped", s.surface.StrokePath(surface, path, pen)},
        {"a path never handed out", s.path.LineTo(neverIssued, 3, 4)},
        {"a supplier never handed out", s.supplier.NewPath(reinterpret_cast<DRAWBOT_SupplierRef>(pen), &path)},
        {"a surface never handed out", s.surface.Flush(reinterpret_cast<DRAWBOT_SurfaceRef>(&noEvent))},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(r.code, kSPBadParameterError) << r.what;
    }
    EXPECT_EQ(s.supplier.ReleaseObject(path), kSPNoError);
    EXPECT_EQ(s.path.Close(path), kSPBadParameterError) << "a released path";
    // Swapping the kinds names two objects, and each of the other three refused calls names one,
    // which makes 5. The released path adds 1 more, for 6 faults after the first 2.
    EXPECT_EQ(host.ledger().faults().size(), 2u + 6u) << "every foreign object is a fault (a swap names two)";
    EXPECT_EQ(s.supplier.ReleaseObject(pen), kSPNoError);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(EventRecords, ImagesKeepTheirPixelsAndDrawsRecordWhereTheyWent)
{
    Host host;
    auto& s = host.suites();
    PF_EventExtra extra = host.makeEventExtra({});
    DRAWBOT_DrawRef reference = nullptr;
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    ASSERT_EQ(s.customUI.PF_GetDrawingReference(extra.contextH, &reference), PF_Err_NONE);
    ASSERT_EQ(s.drawbot.GetSupplier(reference, &supplier), kSPNoError);
    ASSERT_EQ(s.drawbot.GetSurface(reference, &surface), kSPNoError);

    // 3 × 2 pixels at 4 bytes each is 24 bytes, with 12 bytes per row. The values 1 to 24 make the
    // kept copy easy to compare.
    std::vector<std::uint8_t> buffer(3 * 2 * 4);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(i + 1);
    DRAWBOT_ImageRef image = nullptr;
    // The layout value 7 is passed through and read back unchanged.
    ASSERT_EQ(s.supplier.NewImageFromBuffer(supplier, 3, 2, 12, 7, buffer.data(), &image), kSPNoError);
    // Kept before the buffer is zeroed, as the expected pixel bytes.
    const std::vector<std::uint8_t> given = buffer;
    std::fill(buffer.begin(), buffer.end(), 0); // the plug-in may reuse its buffer once the image is made
    const DRAWBOT_PointF32 origin{10.5f, -4.0f};
    ASSERT_EQ(s.surface.DrawImage(surface, image, &origin, 0.25f), kSPNoError);

    // Each draw record holds the image together with the origin and alpha it was drawn with.
    const std::vector<Host::DrawnImage> drawn = host.drawnImages();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].image->width, 3);
    EXPECT_EQ(drawn[0].image->height, 2);
    EXPECT_EQ(drawn[0].image->rowBytes, 12);
    EXPECT_EQ(drawn[0].image->layout, 7);
    EXPECT_EQ(drawn[0].image->pixels, given);
    EXPECT_EQ(drawn[0].originX, 10.5f);
    EXPECT_EQ(drawn[0].originY, -4.0f);
    EXPECT_EQ(drawn[0].alpha, 0.25f);

    EXPECT_EQ(s.supplier.ReleaseObject(image), kSPNoError);
    // A released image is refused, and nothing is recorded for the refused draw.
    EXPECT_EQ(s.surface.DrawImage(surface, image, &origin, 1.0f), kSPBadParameterError) << "a released image";
    EXPECT_EQ(host.drawnImages().size(), 1u) << "a refused draw records nothing";
}

TEST(FrameSources, ImageFilesFillFramesInOrder)
{
    // The directory is named after the process id, so concurrent runs don't share files.
    const auto dir = std::filesystem::temp_directory_path() / ("hostsim-frames-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        paths.push_back((dir / ("f" + std::to_string(i) + ".ppm")).string());
        std::ofstream out(paths.back(), std::ios::binary);
        // A binary PPM header for 3 × 2 pixels at a maximum of 255, followed by 6 RGB triples.
        out << "P6\n3 2\n255\n";
        for (int p = 0; p < 6; ++p)
            out << (i ? std::string("\0\0\xff", 3) : std::string("\xff\0\0", 3)); // red, then blue
    }
    hostsim::FrameSource source = hostsim::imageFrames(paths);
    hostsim::World world(3, 2, AEGP_WorldType_8);
    // Frame 0 comes from the first file; (2, 1) is its last pixel.
    source(0, world);
    EXPECT_EQ(world.pixel8(2, 1).red, 255);
    // Frame 9 comes after both files.
    source(9, world);
    EXPECT_EQ(world.pixel8(2, 1).blue, 255) << "frames after the last hold the last image";
    // A missing file surfaces as `std::runtime_error` when the source is asked for a frame.
    EXPECT_THROW(hostsim::imageFrames({(dir / "missing.ppm").string()})(0, world), std::runtime_error);
    std::filesystem::remove_all(dir);
}

TEST(AppSuite, ColoursMouseAndProgressDialogs)
{
    Host host;
    // `appColors` maps a colour id to the colour to answer.
    host.appColors[1000] = PF_App_Color{65535, 0, 0};
    auto& app = host.suites().app;
    PF_App_Color color{};
    EXPECT_EQ(app.PF_AppGetColor(1000, &color), PF_Err_NONE);
    EXPECT_EQ(color.red, 65535);
    app.PF_AppGetColor(23, &color);
    EXPECT_EQ(color.green, 32768) << "unset ids answer grey";

    Host::EventSetup setup;
    // The window number is copied into the context as it stands.
    setup.window = PF_Window_COMP + 1; // some other window
    PF_EventExtra extra = host.makeEventExtra(setup);
    ASSERT_NE(extra.contextH, nullptr);
    EXPECT_EQ(extra.contextH->w_type, PF_Window_COMP + 1);
    host.mouse = {12, 34};
    PF_Point mouse{};
    app.PF_GetMouse(extra.contextH, &mouse);
    EXPECT_EQ(mouse.v, 34);
    app.PF_InvalidateRect(extra.contextH, nullptr);
    // The log renders arguments as text; the null rectangle shows as "null" in the second
    // argument.
    EXPECT_EQ(host.log().calls("PF_InvalidateRect")[0].args[1], "null");

    const std::u16string title = u"Refining";
    PF_AppProgressDialogP dialog = nullptr;
    ASSERT_EQ(
        app.PF_CreateNewAppProgressDialog(reinterpret_cast<const A_UTF16Char*>(title.c_str()), nullptr, 0, &dialog),
        PF_Err_NONE);
    EXPECT_EQ(app.PF_AppProgressDialogUpdate(dialog, 1, 4), PF_Err_NONE);
    // Setting `cancelProgress` makes the next update answer cancel. Both updates, the cancelled
    // one included, are recorded in order.
    host.cancelProgress = true;
    EXPECT_EQ(app.PF_AppProgressDialogUpdate(dialog, 2, 4), PF_Interrupt_CANCEL);
    EXPECT_EQ(host.progressUpdates, (std::vector<std::pair<A_long, A_long>>{{1, 4}, {2, 4}}));
    EXPECT_EQ(app.PF_DisposeAppProgressDialog(dialog), PF_Err_NONE);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST_F(DeclaredEffect, ParameterStatesChangeWithTheirContent)
{
    auto& u = host.suites().paramUtils;
    PF_State before{}, same{}, after{};
    // The state of parameter 0, the effect's input layer.
    ASSERT_EQ(u.PF_GetCurrentState(fx->ref(), 0, nullptr, nullptr, &before), PF_Err_NONE);
    u.PF_GetCurrentState(fx->ref(), 0, nullptr, nullptr, &same);
    // A higher content version gives the input layer a different state.
    layer->contentVersion++;
    u.PF_GetCurrentState(fx->ref(), 0, nullptr, nullptr, &after);
    A_Boolean identical = 0;
    u.PF_AreStatesIdentical(fx->ref(), &before, &same, &identical);
    EXPECT_TRUE(identical);
    u.PF_AreStatesIdentical(fx->ref(), &before, &after, &identical);
    EXPECT_FALSE(identical) << "new frames in the input layer";
    // This instance has parameters 0 to 2, so index 7 is refused.
    EXPECT_EQ(u.PF_GetCurrentState(fx->ref(), 7, nullptr, nullptr, &after), PF_Err_BAD_CALLBACK_PARAM);

    // The log shows a state argument's words as the call received them.
    PF_State given{1, -2, 3, 4};
    // The state is passed as the output argument, and the log records the words it held on entry.
    u.PF_GetCurrentState(fx->ref(), 0, nullptr, nullptr, &given);
    const std::vector<std::string> args = host.log().calls("PF_GetCurrentState").back().args;
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
              (std::vector<std::string>{"0", "null", "null", "state(1, -2, 3, 4)"}));
    // The result of the call isn't checked; only its logged null argument is.
    u.PF_AreStatesIdentical(fx->ref(), &before, nullptr, &identical);
    EXPECT_EQ(host.log().calls("PF_AreStatesIdentical").back().args[2], "null");
}

TEST(ColorCallbacks, SingleValuesOnAByteScale)
{
    Host host;
    auto& c = host.suites().colorCallbacks;
    const struct {
        PF_Pixel pixel;
        A_long luminance, hue, lightness;
    } cases[] = {{{255, 255, 255, 255}, 255, 0, 255}, {{255, 255, 0, 0}, 76, 0, 128}, {{255, 0, 0, 255}, 29, 170, 128}};
    for (auto c0 : cases) {
        A_long value = -1;
        // Each query overwrites `value`, so a call that left it unchanged would show an earlier
        // result.
        c.Luminance(nullptr, &c0.pixel, &value);
        EXPECT_EQ(value, c0.luminance);
        c.Hue(nullptr, &c0.pixel, &value);
        EXPECT_EQ(value, c0.hue);
        c.Lightness(nullptr, &c0.pixel, &value);
        EXPECT_EQ(value, c0.lightness);
    }
    // The call log shows the pixel each query was given (alpha, red, green, blue).
    const auto hue = host.log().calls("Hue");
    ASSERT_EQ(hue.size(), 3u);
    // The second query was given the opaque red pixel.
    EXPECT_EQ(hue[1].args.at(1), "pixel(255, 255, 0, 0)");
}

} // namespace
