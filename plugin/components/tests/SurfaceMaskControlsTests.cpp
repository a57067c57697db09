// The "Surface Mask" controls as the host sees them: their declarations and disk ids, the rules that
// show one button of each pair, and the clear and ignore edits.
#include "SurfaceMaskFixture.h"

#include <plugintest/DiskIds.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

using namespace surface_mask_test;
using components::masks::PaintMode;
using components::masks::SURFACE_MASK_CONTEXT;
using components::masks::SurfaceMaskProperties;
using plugintest::diskIdOf;
using corvane::wn::MutableTracker;
using corvane::wn::Tracker;

// Returns the singleton id holder of the Brush / Turn Off Brush pair, so the tables below can take
// the addresses of its members.
const params::SurfaceMaskParameters::BrushButton& brushIds()
{
    return params::SurfaceMaskParameters::BrushButton::get();
}
// Returns the singleton id holder of the Eraser / Turn Off Eraser pair, used the same way as
// brushIds.
const params::SurfaceMaskParameters::EraserButton& eraserIds()
{
    return params::SurfaceMaskParameters::EraserButton::get();
}

using SurfaceMaskControls = SurfaceMaskFixture;

TEST_F(SurfaceMaskControls, DeclaresTheTopicsRowsInOrderWithIdsTextsRangesAndFlags)
{
    // One expected control in declaration order. Row i of the table is matched with the i-th
    // parameter recorded after the group's start.
    struct Row {
        const params::ParamId* id;
        std::string text;
        PF_ParamType kind;
        std::string name;
        std::string label; // button or checkbox text
        A_long flags;      // 0x2 not animatable, 0x40 supervised, 0x20 a slider's twirl
    };
    const Row rows[] = {
        {&maskIds().root, "Surface Mask Management", PF_Param_GROUP_START, "Surface Mask", "", 0},
        {&brushIds().brush, "Surface Mask Management / Brush / Brush", PF_Param_BUTTON, "", "Brush", 0x40},
        {&brushIds().exitBrush, "Surface Mask Management / Brush / Exit Brush", PF_Param_BUTTON, "", "Turn Off Brush",
         0x40},
        {&eraserIds().eraser, "Surface Mask Management / Eraser / Eraser", PF_Param_BUTTON, "", "Eraser", 0x40},
        {&eraserIds().exitEraser, "Surface Mask Management / Eraser / Exit Eraser", PF_Param_BUTTON, "",
         "Turn Off Eraser", 0x40},
        {&maskIds().clear, "Clear", PF_Param_BUTTON, "", "Clear Mask", 0x42},
        {&maskIds().brushRadius, "Brush Radius", PF_Param_FLOAT_SLIDER, "Brush radius", "", 0x22},
        {&maskIds().ignore, "Ignore", PF_Param_CHECKBOX, "Ignore", "", 0x42},
    };
    // The check goes by position. The group start's index is the base, and row i must be the
    // parameter recorded at first + i, so the table order has to be the declaration order.
    const std::size_t first = static_cast<std::size_t>(indexOf(maskIds().root));
    // The comparison is strict because the slot just after the last row must also exist: it is
    // read below as the group's end.
    ASSERT_LT(first + std::size(rows), type->params.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.text);
        const hostsim::ParamDefinition& recorded = type->params[first + i];
        EXPECT_EQ(row.id->id(), row.text);
        EXPECT_EQ(recorded.def.param_type, row.kind);
        // The host id comes from the whole id text, nested topic path included (for example
        // "Surface Mask Management / Brush / Brush"), not from the label alone.
        EXPECT_EQ(recorded.def.uu.id, diskIdOf(row.text)) << "the disk id of the id text";
        EXPECT_EQ(recorded.name, row.name);
        EXPECT_EQ(recorded.def.flags, row.flags);
        EXPECT_EQ(recorded.def.ui_flags, 0);
        // Only buttons and checkboxes carry a text. The group start and the slider are not checked
        // here.
        if (row.kind == PF_Param_BUTTON || row.kind == PF_Param_CHECKBOX) {
            ASSERT_TRUE(recorded.text);
            // Button texts come centred in blanks.
            const std::size_t start = recorded.text->find_first_not_of(' ');
            const std::size_t end = recorded.text->find_last_not_of(' ');
            // Example: "  Clear Mask  " gives start 2 and end 11, so substr(2, 10) is "Clear
            // Mask". An all-blank text gives npos and compares as the empty string.
            EXPECT_EQ(start == std::string::npos ? "" : recorded.text->substr(start, end - start + 1), row.label);
        }
    }
    // The group closes directly after the last row, so no other control sits inside it.
    EXPECT_EQ(type->params[first + std::size(rows)].def.param_type, PF_Param_GROUP_END);

    const PF_FloatSliderDef& radius = type->params[static_cast<std::size_t>(indexOf(maskIds().brushRadius))].def.u.fs_d;
    // The order is valid_min, valid_max, slider_min, slider_max, default. The slider range equals
    // the valid range 5..100, and the default is 10.
    EXPECT_EQ((std::vector<double>{radius.valid_min, radius.valid_max, radius.slider_min, radius.slider_max,
                                   radius.dephault}),
              (std::vector<double>{5, 100, 5, 100, 10}));
    EXPECT_EQ(radius.precision, 0) << "no decimals";
    EXPECT_EQ(radius.display_flags, 0);
    // The stream starts at the declared default, so a new instance begins with radius 10.
    EXPECT_EQ(stream(*fx, maskIds().brushRadius).value.one_d, 10);
    // The checkbox is unchecked both in its definition and in the instance's stream.
    EXPECT_EQ(type->params[static_cast<std::size_t>(indexOf(maskIds().ignore))].def.u.bd.dephault, 0);
    EXPECT_EQ(stream(*fx, maskIds().ignore).value.one_d, 0);
}

TEST_F(SurfaceMaskControls, TheRulesShowOneButtonOfEachPairByTheMode)
{
    // Sets the context and paint mode before a UI update, and records which of the four buttons
    // must end up hidden.
    struct Case {
        const char* mode;
        bool surfaceMask;
        PaintMode paint;
        bool brush, exitBrush, eraser, exitEraser; // hidden
    };
    // In "off" the default context shows Brush and Eraser whatever the paint mode. In "paint"
    // Brush and Turn Off Eraser are hidden. In "erase" Turn Off Brush and Eraser are hidden.
    const Case cases[] = {
        {"off", false, PaintMode::PAINT, false, true, false, true},
        {"paint", true, PaintMode::PAINT, true, false, false, true},
        {"erase", true, PaintMode::ERASE, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setContext(c.surfaceMask ? SURFACE_MASK_CONTEXT : components::EventContext::Companion::DEFAULT());
        // The paint mode is written to the record before the update so the rules read it. In "off"
        // it is PAINT, which shows that the context alone decides there.
        onRecord([&](const SurfaceMaskProperties& r) { r.setPaintMode(c.paint); return 0; });
        // The visibility is recomputed by the host's update-params-UI command, so hidden()
        // reflects its result.
        ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, fx), PF_Err_NONE) << host.lastReturnMessage();
        EXPECT_EQ(hidden(brushIds().brush), c.brush);
        EXPECT_EQ(hidden(brushIds().exitBrush), c.exitBrush);
        EXPECT_EQ(hidden(eraserIds().eraser), c.eraser);
        EXPECT_EQ(hidden(eraserIds().exitEraser), c.exitEraser);
        // Clear, Brush Radius and Ignore stay visible in every mode.
        EXPECT_FALSE(hidden(maskIds().clear));
        EXPECT_FALSE(hidden(maskIds().brushRadius));
        EXPECT_FALSE(hidden(maskIds().ignore));
    }
}

TEST_F(SurfaceMaskControls, ClearMaskAndIgnoreEditOnlyTheTrackerState)
{
    // Reads the ignored faces and the ignore flag in a fresh command, so each check sees what the
    // edits stored in the tracker.
    const auto savedMask = [&] {
        std::unordered_set<std::int32_t> faces;
        bool ignored = false;
        inCommand(*fx, [&](framework::effect::PFEffect& effect) {
            provider->useTracker(effect, [&](Tracker& tracker) {
                faces = tracker.ignoredFaces();
                ignored = tracker.ignoreSurfaceMask();
                return 0;
            });
        });
        return std::make_pair(faces, ignored);
    };
    // Seeds faces {1, 4} without a backsync. The face set is built under a temporary lifetime that
    // ends once it has been added.
    inCommand(*fx, [&](framework::effect::PFEffect& effect) {
        provider->mutateTrackerNoBacksync(effect, [](MutableTracker& tracker) {
            utils::withTemporaryLifetime(
                [&](const utils::Lifetime& lifetime) { tracker.addIgnoredFaces(facesSetOf({1, 4}, lifetime)); });
        });
    });
    // The storage calls are counted after seeding, so only calls made by the edits below are
    // inspected.
    const std::size_t storageCalls = storage->calls.size();

    // The checkbox value is put in the stream before the press, so the edit sees it checked.
    stream(*fx, maskIds().ignore).value.one_d = 1;
    press(maskIds().ignore);
    // Ignoring keeps the saved faces and only sets the flag.
    EXPECT_EQ(savedMask(), std::make_pair(std::unordered_set<std::int32_t>{1, 4}, true));
    // Clearing empties the faces but leaves the ignore flag as it was.
    press(maskIds().clear);
    EXPECT_EQ(savedMask(), std::make_pair(std::unordered_set<std::int32_t>{}, true));
    stream(*fx, maskIds().ignore).value.one_d = 0;
    press(maskIds().ignore);
    EXPECT_EQ(savedMask(), std::make_pair(std::unordered_set<std::int32_t>{}, false));
    // An empty mask cleared again: the same state written back.
    const auto before = provider->state;
    press(maskIds().clear);
    // The provider's whole state is compared, which shows that clearing an empty mask changes
    // nothing.
    EXPECT_EQ(provider->state, before);

    EXPECT_EQ(provider->backsyncs, 0) << "neither the keyframes nor the scale written back";
    std::vector<std::string> writes;
    // Scans only the calls made after the seed. rfind(prefix, 0) == 0 is a starts-with test, so
    // calls named "set…" or "remove…" count as writes.
    for (std::size_t i = storageCalls; i < storage->calls.size(); ++i) {
        if (storage->calls[i].rfind("set", 0) == 0 || storage->calls[i].rfind("remove", 0) == 0) {
            writes.push_back(storage->calls[i]);
        }
    }
    EXPECT_TRUE(writes.empty()) << "no result written";
}

// Makes every tracker change fail by throwing, to check how the two edits report a failure.
class SurfaceMaskFailingEdits : public SurfaceMaskFixture {
protected:
    SurfaceMaskFailingEdits()
    {
        // Every attempt to build the tracker throws. Setting tools swaps in the recording
        // provider, which also logs each call.
        recording->failure = [] { throw std::runtime_error("the tracker could not be built"); };
        tools = recording;
    }
    std::shared_ptr<components_test::RecordingProvider> recording = std::make_shared<components_test::RecordingProvider>();
};

TEST_F(SurfaceMaskFailingEdits, AFailingEditIsReportedAndTheCheckboxKeepsTheUsersValue)
{
    // The checkbox is checked beforehand, so a value of 1 afterwards shows the failed edit did not
    // reset it.
    stream(*fx, maskIds().ignore).value.one_d = 1;
    for (const params::ParamId* id : {&maskIds().ignore, &maskIds().clear}) {
        SCOPED_TRACE(id->toString());
        const PF_Err err = changeParam(*fx, *id, 0);
        // A failure counts as reported either through the returned error code or through a host
        // message.
        EXPECT_TRUE(err != PF_Err_NONE || !host.lastReturnMessage().empty());
        EXPECT_EQ(stream(*fx, maskIds().ignore).value.one_d, 1);
    }
    // One mutate attempt per edit and two in all, so a failure is not retried.
    EXPECT_EQ(recording->calls, (std::vector<std::string>{"mutateTrackerNoBacksync", "mutateTrackerNoBacksync"}));
}

} // namespace
