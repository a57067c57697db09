// The effect's side-panel toolbar: every group in panel order, also without geometry; rebuilt from the
// project at every send; a click runs its handler whatever the flag the panel showed.
#include "StateFixture.h"

#include "components/ResultsManager.h"
#include "framework/cep/CepElements.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using framework::effect::PFEffect;

// Helpers that build the side panel at a given frame, read its toolbar's groups and flags, click a
// button, and write result keys so that clearing has something to act on.
class PanelToolbar : public StateFixture {
protected:
    // The panel as the effect builds it for a send at `frame`.
    std::unique_ptr<framework::CepRoot> panel(A_long frame = 0)
    {
        // Each call builds a new tree from the project as it stands at `frame`; a tree already
        // returned is not updated by later changes, which the stale-panel test relies on.
        auto root = std::make_unique<framework::CepRoot>();
        inCommand(*fx, [&](PFEffect& effect) { plugin->real.cepPanel(*root, effect); }, frame);
        return root;
    }
    // The element ids of each group of the panel's toolbar, in order.
    static std::vector<std::vector<std::string>> groups(const framework::CepElement& root)
    {
        std::vector<std::vector<std::string>> out;
        // The root must hold a single toolbar; each of the toolbar's children is a group, and each
        // becomes one list of element ids.
        EXPECT_EQ(root.children.size(), 1u) << "one toolbar";
        for (const auto& group : root.children.at(0)->children) {
            std::vector<std::string>& ids = out.emplace_back();
            for (const auto& element : group->children) {
                ids.push_back(element->id.id());
            }
        }
        return out;
    }
    static bool enabled(framework::CepElement& root, const params::ParamId& id)
    {
        // A missing element fails the test and reads as disabled, so the flag checks cannot pass
        // by accident.
        const framework::CepElement* element = framework::findElement(id, root);
        EXPECT_NE(element, nullptr) << id.toString();
        return element && element->enabled;
    }
    void click(framework::CepElement& root, const params::ParamId& id, A_long frame)
    {
        // The element must be a button with a handler. The handler runs in a new command at
        // `frame`, so it sees the project as it is now, not as when the panel was built.
        auto* button = dynamic_cast<framework::CepButton*>(framework::findElement(id, root));
        ASSERT_NE(button, nullptr) << id.toString();
        ASSERT_TRUE(button->onClick);
        inCommand(*fx, [&](PFEffect& effect) { button->onClick(framework::CepButtonEvent{}, effect); }, frame);
    }
    void writeResults(A_long from, A_long to)
    {
        // Stores the inFront matrix for every frame from `from` to `to` inclusive, so 0 to 20
        // gives 21 frames of results.
        inCommand(*fx, [&](PFEffect& effect) {
            ::components::ResultsManager::ModelMats models;
            for (A_long frame = from; frame <= to; ++frame) {
                models.insertOrAssign(utils::Frame{frame}, inFront);
            }
            ::components::ResultsManager::get().setModelMats(effect, models);
        });
    }
};

TEST_F(PanelToolbar, EveryGroupInPanelOrderAlsoWithoutGeometry)
{
    const std::vector<std::vector<std::string>> expected{
        {"Track Frame Backward", "Track Backward", "Track Stop", "Track Forward", "Track Frame Forward"},
        {"Refine", "Refine All"},
        {"Goto Prev Key", "Toggle Key", "Goto Next Key"},
        {"Center Geo"},
        {"Toggle Pins", "Clear Pins"},
        {"Clear All", "Clear Between Keyframes", "Clear On Left", "Clear On Right"},
    };
    EXPECT_EQ(groups(*panel()), expected) << "with the plane primitive";
    // Popup values are 1-based, hence the +1. Choosing the file source with no file leaves the
    // effect without geometry: the groups stay the same, and only Center Geo is disabled.
    stream(*fx, params::SolidWatchParams::GeoManager::get().source).value.one_d =
        static_cast<int>(GeoManager::SourceOption::FILE) + 1;
    const std::unique_ptr<framework::CepRoot> bare = panel();
    EXPECT_EQ(groups(*bare), expected) << "no model file chosen";
    EXPECT_FALSE(enabled(*bare, params::SolidWatchParams::Toolbar::get().centerGeo));
}

TEST_F(PanelToolbar, EachSendShowsTheProjectAsItIsThen)
{
    const params::ParamId& clearAll = params::SolidWatchParams::Toolbar::get().clearAll;
    // With no results, Clear All is disabled at frame 10. Once frames 0 to 20 are written, a new
    // panel built at frame 10 shows it enabled.
    EXPECT_FALSE(enabled(*panel(10), clearAll));
    writeResults(0, 20);
    EXPECT_TRUE(enabled(*panel(10), clearAll));
}

// A panel shows its flags as they were at its build; the click still reaches the handler, and the
// operation guards itself.
TEST_F(PanelToolbar, AClickRunsWhateverTheFlagShown)
{
    // Built before any results exist, so this panel keeps Clear All disabled even after the
    // results are written.
    const std::unique_ptr<framework::CepRoot> stale = panel(10);
    const params::ParamId& clearAll = params::SolidWatchParams::Toolbar::get().clearAll;
    ASSERT_FALSE(enabled(*stale, clearAll));
    writeResults(0, 20);
    click(*stale, clearAll, 10);
    EXPECT_TRUE(keys(*fx, params::ResultsParameters::get().rotationX).empty()) << "cleared all the same";
    // A second click with nothing left to clear must not fail and leaves the rotation keys empty.
    click(*stale, clearAll, 10);
    EXPECT_TRUE(keys(*fx, params::ResultsParameters::get().rotationX).empty()) << "nothing to clear, no failure";
}

} // namespace
