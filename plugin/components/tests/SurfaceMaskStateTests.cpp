// The surface-mask tool's per-instance state: the record's encodings, the modes and their buttons,
// the brush radius and the stored stroke.
#include "SurfaceMaskFixture.h"

#include "components/exports/SelectPointContext.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace surface_mask_test;
using components::masks::DragAction;
using components::masks::HighlightingContext;
using components::masks::PaintMode;
using components::masks::SURFACE_MASK_CONTEXT;
using components::masks::SurfaceMaskProperties;
using utils::Dynamic;

using SurfaceMaskState = SurfaceMaskFixture;

// Builds the string key used both for the effect's resettable extra map and for the fields inside
// the record.
Dynamic::Primitive recordKey(const char* name)
{
    return Dynamic::Primitive::ofString(name);
}

TEST_F(SurfaceMaskState, AFreshInstanceIsOffErasingWithoutBrushPosition)
{
    inCommand(*fx, [](framework::effect::PFEffect& effect) {
        const SurfaceMaskManager& manager = SurfaceMaskManager::get();
        // A fresh instance is in neither the paint mode nor the erase mode.
        EXPECT_FALSE(manager.isPaintFacesModeActive(effect));
        EXPECT_FALSE(manager.isEraseFacesModeActive(effect));
        const SurfaceMaskProperties record = components::masks::surfaceMaskProperties(effect);
        // With nothing stored, the paint mode reads ERASE. This matches the table below, where
        // only a stored 1 reads PAINT.
        EXPECT_EQ(record.paintMode(), PaintMode::ERASE);
        EXPECT_EQ(record.dragAction(), DragAction::DEFAULT);
        EXPECT_FALSE(record.mousePosition());
        EXPECT_FALSE(record.context());
        // Reading the record through surfaceMaskProperties creates its map in the resettable
        // extra.
        EXPECT_TRUE(effect.resetableExtra().get(recordKey("SurfaceMaskProperties"))) << "created on first access";
    });
}

TEST_F(SurfaceMaskState, ModesAndDragActionsAreStoredAndReadByOneTable)
{
    struct Case {
        const char* field;
        std::int32_t stored;
        // Whether the stored value must read as PAINT (for paintMode) or as CHANGE_RADIUS (for
        // dragAction).
        bool paintOrChange; // PAINT, CHANGE_RADIUS
    };
    // For paintMode, 1 reads PAINT while 0, 2 and -1 read ERASE. For dragAction, 1 reads
    // CHANGE_RADIUS while 0 and 2 read DEFAULT. Out-of-range values never fail.
    const Case cases[] = {
        {"paintMode", 1, true},  {"paintMode", 0, false},  {"paintMode", 2, false},  {"paintMode", -1, false},
        {"dragAction", 1, true}, {"dragAction", 0, false}, {"dragAction", 2, false},
    };
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        const SurfaceMaskProperties record = components::masks::surfaceMaskProperties(effect);
        // This is the same map the record reads, so values put here show up directly in the
        // record's getters.
        const Dynamic::Map map = effect.resetableExtra().get(recordKey("SurfaceMaskProperties"))->toMap();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.stored));
            map.put(recordKey(c.field), Dynamic::Primitive::ofInt(c.stored));
            if (std::string(c.field) == "paintMode") {
                EXPECT_EQ(record.paintMode(), c.paintOrChange ? PaintMode::PAINT : PaintMode::ERASE);
            } else {
                EXPECT_EQ(record.dragAction(), c.paintOrChange ? DragAction::CHANGE_RADIUS : DragAction::DEFAULT);
            }
        }
        // Written: 1 for PAINT, 0 for ERASE (not the ordinals); the drag action as its ordinal.
        record.setPaintMode(PaintMode::PAINT);
        EXPECT_EQ(map.get(recordKey("paintMode"))->toPrimitive(), Dynamic::Primitive::ofInt(1));
        record.setPaintMode(PaintMode::ERASE);
        EXPECT_EQ(map.get(recordKey("paintMode"))->toPrimitive(), Dynamic::Primitive::ofInt(0));
        record.setDragAction(DragAction::CHANGE_RADIUS);
        EXPECT_EQ(map.get(recordKey("dragAction"))->toPrimitive(), Dynamic::Primitive::ofInt(1));
        record.setDragAction(DragAction::DEFAULT);
        EXPECT_EQ(map.get(recordKey("dragAction"))->toPrimitive(), Dynamic::Primitive::ofInt(0));

        // A brush position needs both coordinates.
        record.setMousePosition(math::Vec2F{3.5f, -2.0f});
        EXPECT_EQ(map.get(recordKey("mousePositionX"))->toPrimitive(), Dynamic::Primitive::ofFloat(3.5f));
        EXPECT_EQ(record.mousePosition(), (math::Vec2F{3.5f, -2.0f}));
        // Removing only Y makes the whole position read as empty.
        map.remove(recordKey("mousePositionY"));
        EXPECT_FALSE(record.mousePosition());
        // Clearing the position writes an explicit null under X instead of removing the key.
        record.setMousePosition(std::nullopt);
        EXPECT_TRUE(map.containsKey(recordKey("mousePositionX"))) << "an explicit null";
        EXPECT_FALSE(map.get(recordKey("mousePositionX")));
    });
}

TEST_F(SurfaceMaskState, BrushThenEraserSwitchesModeAndButtonsInTheSurfaceMaskContext)
{
    const auto& brush = params::SurfaceMaskParameters::BrushButton::get();
    const auto& eraser = params::SurfaceMaskParameters::EraserButton::get();
    // Stores a brush position so each press can be seen clearing it.
    const auto placeBrush = [&] { onRecord([](const SurfaceMaskProperties& r) { r.setMousePosition({{4, 5}}); return 0; }); };

    placeBrush();
    EXPECT_NE(press(brush.brush) & 0x400000, 0) << "re-rendered";
    // Pressing Brush enters the surface-mask context in PAINT mode. It hides Brush and Turn Off
    // Eraser and shows Turn Off Brush and Eraser.
    EXPECT_EQ(context(), SURFACE_MASK_CONTEXT);
    EXPECT_TRUE(hidden(brush.brush));
    EXPECT_FALSE(hidden(brush.exitBrush));
    EXPECT_FALSE(hidden(eraser.eraser));
    EXPECT_TRUE(hidden(eraser.exitEraser));
    // Entering a mode drops the stored brush position.
    EXPECT_FALSE(onRecord([](const SurfaceMaskProperties& r) { return r.mousePosition(); }));
    inCommand(*fx, [](framework::effect::PFEffect& effect) {
        EXPECT_TRUE(SurfaceMaskManager::get().isPaintFacesModeActive(effect));
        EXPECT_FALSE(SurfaceMaskManager::get().isEraseFacesModeActive(effect));
    });

    placeBrush();
    // Pressing Eraser while painting switches to ERASE without leaving the surface-mask context,
    // and swaps which button of each pair is shown.
    EXPECT_NE(press(eraser.eraser) & 0x400000, 0);
    EXPECT_EQ(context(), SURFACE_MASK_CONTEXT);
    EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.paintMode(); }), PaintMode::ERASE);
    EXPECT_FALSE(hidden(brush.brush));
    EXPECT_TRUE(hidden(brush.exitBrush));
    EXPECT_TRUE(hidden(eraser.eraser));
    EXPECT_FALSE(hidden(eraser.exitEraser));
    EXPECT_FALSE(onRecord([](const SurfaceMaskProperties& r) { return r.mousePosition(); }));
    inCommand(*fx, [](framework::effect::PFEffect& effect) {
        EXPECT_TRUE(SurfaceMaskManager::get().isEraseFacesModeActive(effect));
    });
}

TEST_F(SurfaceMaskState, EitherTurnOffButtonLeavesTheModeWhateverTheContextAndKeepsTheRest)
{
    const auto& brush = params::SurfaceMaskParameters::BrushButton::get();
    const auto& eraser = params::SurfaceMaskParameters::EraserButton::get();
    // Both turn-off buttons must behave the same, so the checks run once for each.
    for (const params::ParamId* off : {&brush.exitBrush, &eraser.exitEraser}) {
        SCOPED_TRACE(off->toString());
        press(brush.brush);
        onRecord([](const SurfaceMaskProperties& r) { r.setMousePosition({{7, 8}}); return 0; });
        // The point picker took the instance over meanwhile.
        setContext(components::exports::SELECT_POINT_CONTEXT);
        // Even from the point picker's context, a turn-off button restores the default context and
        // both Brush and Eraser buttons.
        EXPECT_NE(press(*off) & 0x400000, 0);
        EXPECT_EQ(context(), components::EventContext::Companion::DEFAULT());
        EXPECT_FALSE(hidden(brush.brush));
        EXPECT_TRUE(hidden(brush.exitBrush));
        EXPECT_FALSE(hidden(eraser.eraser));
        EXPECT_TRUE(hidden(eraser.exitEraser));
        // Only the context changes: the PAINT mode and the (7, 8) position stay as they were.
        EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.paintMode(); }), PaintMode::PAINT);
        EXPECT_EQ(onRecord([](const SurfaceMaskProperties& r) { return r.mousePosition(); }), (math::Vec2F{7, 8}));
    }
}

TEST_F(SurfaceMaskState, BrushRadiusDropsTheFractionAndSaturates)
{
    // The radius is read from the slider's stream. The cases show truncation toward zero, NaN
    // mapped to 0, and clamping to the int32 range.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double slider;
        std::int32_t radius;
    } cases[] = {
        {10.9, 10},
        {-3.7, -3},
        {nan, 0},
        {100.0, 100},
        {3.0e9, std::numeric_limits<std::int32_t>::max()},
        {-3.0e9, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        // Each case writes the slider value straight into the stream before reading the radius in
        // a command.
        stream(*fx, maskIds().brushRadius).value.one_d = c.slider;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            EXPECT_EQ(SurfaceMaskManager::get().brushRadius(effect), c.radius) << c.slider;
        });
    }
}

TEST_F(SurfaceMaskState, AStoredStrokeEndsWhenReplacedOrCleared)
{
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        const SurfaceMaskProperties record = components::masks::surfaceMaskProperties(effect);
        // The count of live handles is taken as the baseline. Each stored stroke adds exactly one
        // handle above it.
        const std::size_t handles = utils::liveObjectHandles();
        // Nothing stored: none stores null and ends nothing.
        record.setContext(nullptr);
        const Dynamic::Map map = effect.resetableExtra().get(recordKey("SurfaceMaskProperties"))->toMap();
        // Setting null on an empty record stores an explicit null key instead of skipping the
        // write.
        EXPECT_TRUE(map.containsKey(recordKey("context")));
        EXPECT_FALSE(map.get(recordKey("context")));
        EXPECT_EQ(provider->terminatedContainers, 0);

        // Each stroke context holds its own self-contained tracker. Storing one adds one live
        // handle.
        const auto first = std::make_shared<HighlightingContext>(HighlightingContext{provider->getSelfContainedTracker(effect)});
        record.setContext(first);
        EXPECT_EQ(record.context(), first);
        EXPECT_EQ(utils::liveObjectHandles(), handles + 1);
        // A click whose stroke never ended: the replaced stroke's tracker and handle go.
        const auto second = std::make_shared<HighlightingContext>(HighlightingContext{provider->getSelfContainedTracker(effect)});
        // Replacing a stroke ends the old one's container. The handle count stays at baseline + 1,
        // since one handle went and one came.
        record.setContext(second);
        EXPECT_EQ(provider->terminatedContainers, 1);
        EXPECT_EQ(utils::liveObjectHandles(), handles + 1);
        EXPECT_EQ(record.context(), second);

        // Clearing ends the second stroke, and the handle count returns to the baseline.
        record.setContext(nullptr);
        EXPECT_EQ(provider->terminatedContainers, 2);
        EXPECT_EQ(utils::liveObjectHandles(), handles);
        EXPECT_FALSE(record.context());
        // A second clear finds nothing stored, so nothing is ended twice.
        record.setContext(nullptr);
        EXPECT_EQ(provider->terminatedContainers, 2) << "ended once";
    });
}

} // namespace
