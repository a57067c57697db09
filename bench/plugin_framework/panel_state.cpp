// The panel state the effect sends on every idle event: a 60-button toolbar described, rendered into
// panel elements and written, beside the same document built directly as an ordered JSON and dumped.
#include "framework/cep/PanelJson.h"
#include "framework/cep/Toolbar.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace {

constexpr int groups = 10;
// With b running from 0 to 5, b % 3 gives kinds 0, 1, 2, 0, 1, 2: two of each kind in every group.
// That makes 10 x 6 = 60 buttons.
constexpr int buttonsPerGroup = 6; // two of each kind

// Unique for each button. For example, buttonId(3, 4) is "Toolbar / Group 3 / Button 4".
std::string buttonId(int group, int button)
{
    return "Toolbar / Group " + std::to_string(group) + " / Button " + std::to_string(button);
}

// Six RGB triples in the order that direct() writes as main, disabled, highlighted, hot,
// background, disabledBackground. Any change must be made in both places, or the startup check
// fails.
framework::Colorscheme colours()
{
    return {{141.0f, 141.0f, 141.0f}, {90.0f, 90.0f, 90.0f}, {46.0f, 136.0f, 255.0f},
            {255.0f, 255.0f, 255.0f}, {35.0f, 35.0f, 35.0f}, {42.0f, 42.0f, 42.0f}};
}

const std::string effectId = "ID(index=0, layerID=ID(id=1, compItemID=/item-5))";

// Builds the state through the framework. Groups and buttons are added through builder callbacks,
// the tree is rendered into a fresh root, and it is wrapped with the effect id and colours before
// being written.
std::string ours()
{
    framework::Toolbar toolbar;
    for (int g = 0; g < groups; ++g) {
        framework::group(toolbar, [g](framework::Group& group) {
            for (int b = 0; b < buttonsPerGroup; ++b) {
                const params::ParamId id(buttonId(g, b));
                // Does nothing; no click happens in the bench.
                const auto click = [](framework::effect::PFEffect&) {};
                switch (b % 3) {
                case 0:
                    framework::iconButton(group, id, [&](framework::IconButton& button) {
                        button.icon = framework::Icon::TrackRight;
                        button.tooltip = "Track forward until the next keyframe or the last frame is reached";
                        button.onClick = click;
                    });
                    break;
                case 1:
                    framework::textButton(group, id, [&](framework::TextButton& button) {
                        button.text = "Refine";
                        button.tooltip = "Refine tracking between closest keyframes";
                        button.onClick = click;
                        button.enabled = false;
                    });
                    break;
                // The toggle has no builder call here, so it is made and appended to the group's
                // children by hand. on = true corresponds to the "on" class in direct().
                default: {
                    auto toggle = std::make_unique<framework::ToggleIconButton>(id);
                    toggle->icon = framework::Icon::ToggleKeyframeCreate;
                    toggle->onIcon = framework::Icon::ToggleKeyframeRemove;
                    toggle->on = true;
                    toggle->onClick = click;
                    group.children.push_back(std::move(toggle));
                }
                }
            }
        });
    }
    auto root = std::make_unique<framework::CepRoot>();
    framework::render(*root, toolbar);
    const framework::CurrentEffectStateMessage state(effectId, colours(), std::move(root));
    return framework::proto().writeState(state);
}

// ordered_json keeps keys in insertion order, so each colour dumps as r, g, b.
nlohmann::ordered_json rgb(double r, double g, double b)
{
    return {{"r", r}, {"g", g}, {"b", b}};
}

// The same text written by hand. Key insertion order has to follow the framework's output exactly,
// because ToolbarState compares the two strings byte for byte.
std::string direct()
{
    using Json = nlohmann::ordered_json;
    Json groupsJson = Json::array();
    for (int g = 0; g < groups; ++g) {
        Json buttons = Json::array();
        for (int b = 0; b < buttonsPerGroup; ++b) {
            Json button = {{"type", "io.corvane.framework.CepButton"}, {"id", {{"id", buttonId(g, b)}}}};
            switch (b % 3) {
            case 0:
                button["children"] = Json::array({{{"type", "io.corvane.framework.CepSvg"}, {"icon", "TrackRight"}}});
                button["classes"] = Json::array({"wn-toolbar-button-icon"});
                button["tooltip"] = "Track forward until the next keyframe or the last frame is reached";
                break;
            case 1:
                // Only the text buttons carry "enabled", and it comes first among their added keys
                // to keep the same position in the text.
                button["enabled"] = false;
                button["children"] = Json::array({{{"type", "io.corvane.framework.CepPlainText"}, {"text", "Refine"}}});
                button["classes"] = Json::array({"wn-toolbar-button-text"});
                button["tooltip"] = "Refine tracking between closest keyframes";
                break;
            default:
                button["children"] =
                    Json::array({{{"type", "io.corvane.framework.CepSvg"}, {"icon", "ToggleKeyframeCreate"}},
                                 {{"type", "io.corvane.framework.CepSvg"}, {"icon", "ToggleKeyframeRemove"}}});
                button["classes"] = Json::array({"wn-toolbar-button-icon", "wn-icon-toggle", "on"});
            }
            buttons.push_back(std::move(button));
        }
        // A group's "classes" is a single string, while buttons use an array.
        groupsJson.push_back({{"type", "io.corvane.framework.CepDiv"},
                              {"children", std::move(buttons)},
                              {"classes", "wn-toolbar-group"}});
    }
    Json toolbar = {
        {"type", "io.corvane.framework.CepDiv"}, {"children", std::move(groupsJson)}, {"classes", "wn-toolbar"}};
    Json state = {
        {"type", "io.corvane.framework.CurrentEffectStateMessage"},
        {"effectId", effectId},
        {"colorscheme",
         {{"main", rgb(141, 141, 141)},
          {"disabled", rgb(90, 90, 90)},
          {"highlighted", rgb(46, 136, 255)},
          {"hot", rgb(255, 255, 255)},
          {"background", rgb(35, 35, 35)},
          {"disabledBackground", rgb(42, 42, 42)}}},
        {"layout", {{"id", {{"id", "cep-root"}}}, {"children", Json::array({std::move(toolbar)})}}},
    };
    return state.dump();
}

template <class F>
double microsecondsOf(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    // DoNotOptimize keeps the returned string live. The temporary is destroyed at the end of this
    // statement, so freeing it is timed too.
    benchmark::DoNotOptimize(work());
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// The two forms alternate, so both see the same load of the machine.
void ToolbarState(benchmark::State& state)
{
    // The texts are compared once before timing. On a mismatch the run reports an error instead of
    // timings.
    if (ours() != direct()) {
        state.SkipWithError("the two forms write different texts");
        return;
    }
    double oursMicroseconds = 0.0;
    double directMicroseconds = 0.0;
    for (auto _ : state) {
        oursMicroseconds += microsecondsOf(ours);
        directMicroseconds += microsecondsOf(direct);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["us"] = oursMicroseconds / runs;
    state.counters["direct_us"] = directMicroseconds / runs;
    // The ratio of totals, which equals the ratio of means because both forms run the same number
    // of times.
    state.counters["ratio_to_direct"] = oursMicroseconds / directMicroseconds;
    // One extra, untimed call gives the written size.
    state.counters["bytes"] = static_cast<double>(ours().size());
}
BENCHMARK(ToolbarState)->Unit(benchmark::kMicrosecond);

} // namespace
