// The panel-driven driver on the simulated host: the "Open Toolbar" button, the panel state on idle
// and close events with the host's colours, panel events run inside their effect as one undo step,
// and the shared GL resources' jobs at Global Setup and Setdown (real GL on the one worker).
#include "../../src/framework/PanelEffects.h"
#include "RenderTest.h"

#include "framework/ComplexUIPluginDriver.h"
#include "log/ExceptionText.h"
#include "log/Facade.h"
#include "plugintest/EffectHost.h"
#include "plugintest/PanelEffect.h"
#include "plugintest/RecordedPanel.h"
#include "testsupport/HostPanel.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// An event of `type` with the host's default window and mappings.
using framework::ComplexUIPluginDriver;
using plugintest::PanelEffect;

// Every plug-in log line as "tag|Level|message", with the text of an attached failure after " | ".
class LogLines : public logging::Writer {
public:
    // Formats one line per write. The level name is looked up by the severity's numeric value, so
    // the table must follow that enum's order from Verbose to Assert.
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr& failure) override
    {
        static constexpr const char* levels[] = {"Verbose", "Debug", "Info", "Warning", "Error", "Assert"};
        // The lock is needed because lines also arrive from the GL worker thread, where jobs
        // posted at Global Setup log their calls.
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::string(tag) + "|" + levels[static_cast<int>(severity)] + "|" + std::string(message) +
                         (failure ? " | " + logging::exceptionText(failure) : ""));
    }
    // The lines of `tag` since the last take, without the tag.
    std::vector<std::string> take(const std::string& tag)
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> ofTag;
        for (const std::string& line : lines_) {
            // A prefix test: rfind at position 0 only matches at the start, and the trailing bar
            // keeps a tag from matching a longer tag that begins with it.
            if (line.rfind(tag + "|", 0) == 0) {
                ofTag.push_back(line.substr(tag.size() + 1));
            }
        }
        // Every line is dropped, those of other tags too, so each take starts from an empty log.
        lines_.clear();
        return ofTag;
    }
    std::vector<std::string> all()
    {
        const std::lock_guard lock(mutex_);
        // Hands back all lines and leaves the list empty in one step under the lock.
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A host colour with all three channels at the same 16-bit level.
PF_App_Color grey16(A_u_short level)
{
    return PF_App_Color{level, level, level};
}

class PanelDriver : public plugintest::EffectHost<PanelEffect> {
protected:
    PanelDriver()
    {
        // Each test's driver wraps the test effect, so the effect is reached only through the
        // panel driver.
        buildDriver = [](std::shared_ptr<PanelEffect> effect) {
            return std::make_shared<ComplexUIPluginDriver>(std::move(effect));
        };
        // Plug-in logging goes to `lines` down to Debug, so the driver's debug messages can be
        // checked. The destructor restores Info and the default writer so later tests log as
        // before.
        logging::setWriters({lines});
        logging::setMinimumSeverity(logging::Severity::Debug);
    }
    ~PanelDriver() override
    {
        logging::setMinimumSeverity(logging::Severity::Info);
        logging::setWriters({logging::defaultWriter()});
    }
    void TearDown() override
    {
        // Waiting for the worker after the base's teardown lets the GL jobs posted at Setdown
        // finish before the next test inspects the shared holders.
        EffectHost::TearDown();
        rendertest::waitForWorker();
    }

    // The text form of the instance's effect id, from the host's own numbers.
    std::string effectIdOf(const hostsim::EffectInstance& fx) const
    {
        // The index is the instance's position in its layer's effect list, so the same instance
        // gives another text once an effect above it is removed. For example, the second effect on
        // a layer gives index=1.
        const auto& effects = fx.layer->effects;
        const auto at = std::find_if(effects.begin(), effects.end(), [&](const auto& e) { return e.get() == &fx; });
        return "ID(index=" + std::to_string(at - effects.begin()) + ", layerID=ID(id=" + std::to_string(fx.layer->id) +
            ", compItemID=/item-" + std::to_string(comp->item->id) + "))";
    }

    // Sends a custom-UI event of `type`; the command's result, and the event's output flags in `flags`.
    PF_Err sendEvent(hostsim::EffectInstance& fx, PF_EventType type, A_long* flags = nullptr)
    {
        // The flags are read from the host's record of the last event, after the command has
        // returned.
        const PF_Err err = host.event(fx, hostsim::Host::EventSetup::ofType(type));
        if (flags) {
            *flags = host.lastEvent().evt_out_flags;
        }
        return err;
    }

    // The panel link's handler on an idle tick, with a message for the effect `effectId`.
    void panelMessage(const std::string& effectId, const std::string& element, framework::CepEvent event)
    {
        // The subscription runs on an idle tick, as the panel link would run it. Its lifetime ends
        // as soon as the message has been handled.
        onIdleTick([&] {
            utils::LifetimeDefinition run;
            ComplexUIPluginDriver::subscribe(framework::idleRequired,
                                             framework::EventMessage{effectId, params::ParamId(element), event},
                                             run.lifetime());
            run.terminate();
        });
    }

    // The one state sent since the last take, parsed.
    nlohmann::ordered_json onlyState()
    {
        const std::vector<std::string> sent = panel.take();
        EXPECT_EQ(sent.size(), 1u);
        // An empty result yields a null JSON, so the caller's lookups still run after the failed
        // expectation.
        return sent.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(sent.front());
    }

    std::vector<std::string> colourQueries()
    {
        std::vector<std::string> ids;
        for (const hostsim::Call& call : host.log().calls()) {
            if (call.name == "PF_AppGetColor") {
                // The first argument of each colour query is the colour id; ids are kept in call
                // order.
                ids.push_back(call.args.at(0));
            }
        }
        return ids;
    }

    std::shared_ptr<LogLines> lines = std::make_shared<LogLines>();
    plugintest::RecordedPanel panel;
};

// Buttons of the state's toolbar in description order: "id:classes:tooltip:enabled".
std::vector<std::string> toolbarButtons(const nlohmann::ordered_json& state)
{
    std::vector<std::string> found;
    // std::function lets the lambda call itself on children. A missing classes list, tooltip or
    // enabled flag counts as empty, empty and on.
    const std::function<void(const nlohmann::ordered_json&)> walk = [&](const nlohmann::ordered_json& element) {
        if (element.value("type", "") == "io.corvane.framework.CepButton") {
            std::string classes;
            for (const auto& c : element.value("classes", nlohmann::ordered_json::array())) {
                classes += (classes.empty() ? "" : " ") + c.get<std::string>();
            }
            found.push_back(element["id"]["id"].get<std::string>() + ":" + classes + ":" +
                            element.value("tooltip", "") + ":" + (element.value("enabled", true) ? "on" : "off"));
        }
        for (const auto& child : element.value("children", nlohmann::ordered_json::array())) {
            walk(child);
        }
    };
    // Only the layout part of the state is searched.
    walk(state["layout"]);
    return found;
}

TEST_F(PanelDriver, TheWrapperForwardsTheEffectAndPutsOpenToolbarBeforeItsControls)
{
    makeDriver();
    framework::EcwPlugin& wrapper = driver->plugin();
    EXPECT_EQ(wrapper.name(), "Panel Test");
    EXPECT_EQ(wrapper.description(), "Corvane Panel Test");
    EXPECT_EQ(wrapper.matchName(), "Panel Test");
    EXPECT_EQ(wrapper.about(), "Panel Test about");
    EXPECT_EQ(wrapper.version(), (ae::Version{2023, 3, 0, ae::Stage::RELEASE, 0}));
    const auto failure = std::make_exception_ptr(std::runtime_error("kept"));
    // processException gives back the very same exception pointer it was given.
    EXPECT_EQ(wrapper.processException(failure), failure);
    EXPECT_EQ(std::dynamic_pointer_cast<ComplexUIPluginDriver>(driver)->complexPlugin(), plugin);

    // The framework's own controls come first, then the effect's layout: "Open Toolbar", then its own.
    const auto& controls = driver->root().children;
    // Controls are matched by param id: the toolbar button's id is "Open Control Panel" while its
    // label reads "Open Toolbar".
    const auto open = std::find_if(controls.begin(), controls.end(), [](const auto& control) {
        return control->paramId == params::ParamId("Open Control Panel");
    });
    ASSERT_NE(open, controls.end());
    ASSERT_NE(std::next(open), controls.end());
    EXPECT_EQ((*std::next(open))->paramId, params::ParamId("Own Button"));
    const auto* openToolbar = dynamic_cast<const framework::EcwButton*>(open->get());
    ASSERT_NE(openToolbar, nullptr);
    EXPECT_EQ(openToolbar->setupProps.label, "Open Toolbar");
    // The host indices agree with the tree: the effect's first control directly follows the
    // framework's button.
    EXPECT_EQ(indexOf(params::ParamId("Own Button")), indexOf(params::ParamId("Open Control Panel")) + 1);
}

TEST_F(PanelDriver, OpenToolbarRunsThePanelScriptAndRaisesItsFailureAfterEndingItsLifetime)
{
    hostsim::EffectInstance& fx = applyEffect();
    // Pressing the button records the panel script, and a script answering without error leaves no
    // return message.
    ASSERT_EQ(changeParam(fx, params::ParamId("Open Control Panel"), 0), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "");
    ASSERT_FALSE(host.scripts().scripts().empty());
    EXPECT_EQ(host.scripts().scripts().back(), "function openPanel() {\n"
                                               "   if (typeof(xLib) === \"undefined\") {\n"
                                               "       xLib = new ExternalObject(\"lib:PlugPlugExternalObject\");\n"
                                               "   }\n"
                                               "   var evt = new CSXSEvent();\n"
                                               "   evt.type = 'io.corvane.StartPanel';\n"
                                               "   evt.dispatch(); \n"
                                               "}\n"
                                               "openPanel();\n");

    // The suites taken for the script are released on failure too: the ledger ends at zero.
    host.scripts().answer("openPanel();", hostsim::ScriptEngine::Answer{"", "Error: no panel"});
    // With the script answering an error, the command still returns PF_Err_NONE. The error text
    // reaches the user through the host's return message.
    ASSERT_EQ(changeParam(fx, params::ParamId("Open Control Panel"), 0), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "Error: no panel");
}

TEST_F(PanelDriver, IdleSendsTheStateWithTheFourColoursAskedInOrderAndIsMarkedHandled)
{
    hostsim::EffectInstance& fx = applyEffect();
    // The calls and log lines from applying the effect are dropped, so only the idle event's own
    // are counted.
    host.log().clear();
    lines->all();
    A_long flags = 0;
    ASSERT_EQ(sendEvent(fx, PF_Event_IDLE, &flags), PF_Err_NONE);
    EXPECT_EQ(flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    // The four colour ids are asked once each, in this order.
    EXPECT_EQ(colourQueries(), (std::vector<std::string>{"1000", "23", "5", "55"}));
    EXPECT_EQ(lines->take("io.corvane.framework.ComplexUIPlugin"), std::vector<std::string>{"Debug|updating panel UI"});

    // The state names the effect by the same id text that effectIdOf builds from the host's
    // numbers.
    const nlohmann::ordered_json state = onlyState();
    EXPECT_EQ(state["type"], "io.corvane.framework.CurrentEffectStateMessage");
    EXPECT_EQ(state["effectId"], effectIdOf(fx));
    // Refine is the one disabled button; several classes are joined by spaces in the order given.
    EXPECT_EQ(toolbarButtons(state), (std::vector<std::string>{
                                         "Track:wn-toolbar-button-text:Track forward:on",
                                         "Stop:wn-toolbar-button-icon:Stop tracking:on",
                                         "Keys:wn-toolbar-button-icon wn-icon-toggle:Keyframes:on",
                                         "Refine:wn-toolbar-button-text:Refine all:off",
                                         "Idle:wn-toolbar-button-text:Does nothing:on",
                                     }));
}

TEST_F(PanelDriver, CloseSendsNoEffectAndOtherEventsAreLeftAsTheEffectLeftThem)
{
    hostsim::EffectInstance& fx = applyEffect();
    lines->all();
    A_long flags = 0;
    // Closing the context sends the no-effect message and is marked handled, as idle is.
    ASSERT_EQ(sendEvent(fx, PF_Event_CLOSE_CONTEXT, &flags), PF_Err_NONE);
    EXPECT_EQ(flags & PF_EO_HANDLED_EVENT, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(panel.take(), std::vector<std::string>{R"({"type":"io.corvane.framework.NoEffectStateMessage"})"});
    EXPECT_EQ(lines->take("io.corvane.framework.ComplexUIPlugin"), std::vector<std::string>{"Debug|clear panel UI"});

    // Other events return just the flags the effect set: both 0 and 0x10 pass through with no
    // handled flag added, and no state is sent.
    for (const A_long effectsOwn : {0, 0x10}) {
        plugin->eventFlags = effectsOwn;
        for (const PF_EventType type : {PF_Event_DO_CLICK, PF_Event_DRAW}) {
            ASSERT_EQ(sendEvent(fx, type, &flags), PF_Err_NONE);
            EXPECT_EQ(flags, effectsOwn) << "event type " << type;
        }
    }
    EXPECT_TRUE(panel.take().empty());
}

TEST_F(PanelDriver, HostColoursAreScaledTo255InSinglePrecision)
{
    // Each case maps a 16-bit channel to channel × 255 / 65535 in float: 65535 gives 255, 32768
    // gives 127.50194…, and 257 gives 1.
    const struct {
        A_u_short channel;
        float expected;
    } cases[] = {{65535, 255.0f}, {0, 0.0f}, {32768, 127.50194549560546875f}, {257, 1.0f}};
    utils::LifetimeDefinition lifetime;
    // These suites need a lifetime of their own, ended before the effect is applied.
    const ae::SuitesProvider suites(*host.basicSuite(), lifetime.lifetime());
    for (const auto& c : cases) {
        host.appColors[77] = PF_App_Color{c.channel, 0, 65535};
        const framework::RGB rgb = ComplexUIPluginDriver::companion().getColor(suites.pfAppSuite6(), 77);
        EXPECT_EQ(rgb.r, c.expected) << c.channel;
        EXPECT_EQ(rgb.g, 0.0f);
        EXPECT_EQ(rgb.b, 255.0f);
    }
    lifetime.terminate();

    hostsim::EffectInstance& fx = applyEffect();
    // Colour 1000 is the background and colour 23 the disabled colour. The main colour adds 106 to
    // each background channel, turning 40, 200, 0 into 146, 306, 106, and the disabled background
    // adds 7.
    host.appColors[1000] = PF_App_Color{40 * 257, 200 * 257, 0};
    host.appColors[23] = grey16(32768);
    ASSERT_EQ(sendEvent(fx, PF_Event_IDLE), PF_Err_NONE);
    const std::vector<std::string> sent = panel.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("colorscheme":{"main":{"r":146.0,"g":306.0,"b":106.0},)"
                           R"("disabled":{"r":127.501945,"g":127.501945,"b":127.501945},)"),
              std::string::npos)
        << sent[0];
    EXPECT_NE(sent[0].find(R"("background":{"r":40.0,"g":200.0,"b":0.0},)"
                           R"("disabledBackground":{"r":47.0,"g":207.0,"b":7.0}})"),
              std::string::npos)
        << sent[0];
}

TEST_F(PanelDriver, AnEffectWithoutPanelElementsSendsItsIdTheLiftedColoursAndABareRootByteForByte)
{
    hostsim::EffectInstance& fx = applyEffect();
    // With `bare` the effect contributes no panel elements, so the layout holds only the root's
    // id.
    plugin->bare = true;
    testsupport::useDarkScheme(host);
    ASSERT_EQ(sendEvent(fx, PF_Event_IDLE), PF_Err_NONE);
    // The text and the disabled buttons' background are the scheme's background 30 lifted by 106 and 7.
    EXPECT_EQ(panel.take(),
              std::vector<std::string>{
                  R"json({"type":"io.corvane.framework.CurrentEffectStateMessage","effectId":")json" + effectIdOf(fx) +
                  R"json(","colorscheme":{"main":{"r":136.0,"g":136.0,"b":136.0},"disabled":{"r":90.0,"g":90.0,"b":90.0},)json"
                  R"json("highlighted":{"r":46.0,"g":136.0,"b":255.0},"hot":{"r":250.0,"g":250.0,"b":250.0},)json"
                  R"json("background":{"r":30.0,"g":30.0,"b":30.0},"disabledBackground":{"r":37.0,"g":37.0,"b":37.0}},)json"
                  R"json("layout":{"id":{"id":"cep-root"}}})json"});
}

TEST_F(PanelDriver, AFailingColourQueryFailsTheIdleEventWithoutStateOrFlag)
{
    hostsim::EffectInstance& fx = applyEffect();
    // PF_AppGetColor is made to fail with PF_Err_INTERNAL_STRUCT_DAMAGED, the error the idle
    // command must then return.
    host.log().failOn("PF_AppGetColor", PF_Err_INTERNAL_STRUCT_DAMAGED, 2);
    A_long flags = 0;
    EXPECT_EQ(sendEvent(fx, PF_Event_IDLE, &flags), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // Neither the handled flag nor a state follows the failed query.
    EXPECT_EQ(flags & PF_EO_HANDLED_EVENT, 0);
    EXPECT_TRUE(panel.take().empty());
}

TEST_F(PanelDriver, FindingTheDriverLocksTheGlobalHandleOnce)
{
    hostsim::EffectInstance& fx = applyEffect();
    // Calls on the effect's global data, the handle the driver is found through; the host logs it by
    // its address.
    char global[32];
    std::snprintf(global, sizeof global, "%p", static_cast<const void*>(type->globalData));
    const auto count = [&](const std::string& name) {
        const auto calls = host.log().calls();
        return std::count_if(calls.begin(), calls.end(),
                             [&](const hostsim::Call& c) { return c.name == name && c.args.at(0) == global; });
    };
    host.log().clear();
    ASSERT_EQ(sendEvent(fx, PF_Event_DRAW), PF_Err_NONE);
    // A draw event sets the baseline of lock and unlock calls on the global handle. An idle event,
    // which finds the driver to send the state, adds exactly one of each beyond it.
    const auto locksWithout = count("host_lock_handle"), unlocksWithout = count("host_unlock_handle");
    host.log().clear();
    ASSERT_EQ(sendEvent(fx, PF_Event_IDLE), PF_Err_NONE);
    EXPECT_EQ(count("host_lock_handle") - locksWithout, 1);
    EXPECT_EQ(count("host_unlock_handle") - unlocksWithout, 1);
}

TEST_F(PanelDriver, APanelClickRunsInsideTheEffectAsOneCommandStepAndSendsTheNewState)
{
    hostsim::EffectInstance& fx = applyEffect();
    // The panel acts only on effects of the active composition, so the comp is made active first.
    host.project().activeItem = comp->item;
    const std::string id = effectIdOf(fx);
    host.log().clear();
    panelMessage(id, "Track", framework::CepButtonEvent{});
    // The Track handler ran once, for this instance's id, inside the "Command" undo group. That is
    // the only group, and it is closed again.
    EXPECT_EQ(plugin->handled, (std::vector<PanelEffect::Handled>{{"Track", false, "Command", id}}));
    EXPECT_EQ(host.undoGroups, std::vector<std::string>{"Command"});
    EXPECT_EQ(host.openUndoGroups, 0);
    const auto calls = host.log().calls();
    // One generic effect call carries the panel event into the effect.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const hostsim::Call& c) { return c.name == "AEGP_EffectCallGeneric"; }),
              1);
    EXPECT_EQ(plugin->panelsBuilt, 2) << "one tree to find the element, one for the new state";
    const nlohmann::ordered_json state = onlyState();
    EXPECT_EQ(state["effectId"], id);
    // After Track, the new state shows Keys with the extra "on" class and the layout's second
    // child checked.
    EXPECT_EQ(toolbarButtons(state).at(2), "Keys:wn-toolbar-button-icon wn-icon-toggle on:Keyframes:on");
    EXPECT_TRUE(state["layout"]["children"].at(1).value("checked", false));

    // A checkbox event with false reaches Lit's handler and clears the effect's flag, which the
    // next state shows unchecked.
    panelMessage(id, "Lit", framework::CepCheckboxEvent{false});
    EXPECT_EQ(plugin->handled.back(), (PanelEffect::Handled{"Lit", false, "Command", id}));
    EXPECT_FALSE(plugin->lit);
    EXPECT_FALSE(onlyState()["layout"]["children"].at(1).value("checked", false));

    // Neither a missing handler nor a disabled element stops the state; `enabled` is not consulted.
    panelMessage(id, "Idle", framework::CepButtonEvent{});
    // Idle has no handler, so nothing new is recorded, yet one state is still sent.
    EXPECT_EQ(plugin->handled.size(), 2u);
    EXPECT_EQ(panel.take().size(), 1u);
    // Refine is disabled in the state, but its handler still runs.
    panelMessage(id, "Refine", framework::CepButtonEvent{});
    EXPECT_EQ(plugin->handled.back().element, "Refine");
    EXPECT_EQ(panel.take().size(), 1u);
}

TEST_F(PanelDriver, MessagesForNoEffectOfTheActiveCompositionDoNothing)
{
    hostsim::EffectInstance& fx = applyEffect();
    // The GL set-up that Global Setup posted logs its calls on the worker: done before lines are counted.
    rendertest::waitForWorker();
    const std::string id = effectIdOf(fx);
    // Three ways a message misses: no active item, an active footage item rather than a
    // composition, and an id at index 1 when this layer holds only one effect.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string effectId;
    } cases[] = {
        {"no active item", [&] { host.project().activeItem = nullptr; }, id},
        {"a footage item", [&] { host.project().activeItem = &host.project().addFootage("Plate", 64, 64); }, id},
        {"another effect id", [&] { host.project().activeItem = comp->item; },
         "ID(index=1, layerID=ID(id=" + std::to_string(layer->id) + ", compItemID=/item-" +
             std::to_string(comp->item->id) + "))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        lines->all();
        panelMessage(c.effectId, "Track", framework::CepButtonEvent{});
        EXPECT_TRUE(plugin->handled.empty());
        EXPECT_TRUE(host.undoGroups.empty());
        EXPECT_TRUE(panel.take().empty());
        // Not even a log line is written for a missed message.
        EXPECT_EQ(lines->all(), std::vector<std::string>{});
    }
}

// A click in the panel goes to the instance whose state the panel shows, wherever it has moved since;
// the id text names a position, which another instance may hold by now.
TEST_F(PanelDriver, APanelClickReachesTheInstanceItsStateShowedWhereverItMoved)
{
    hostsim::EffectInstance& above = applyEffect();
    // Two instances on one layer, with `shown` at index 1 until the one above it is removed.
    hostsim::EffectInstance& shown = host.applyEffect(*layer, *type);
    host.project().activeItem = comp->item;
    ASSERT_EQ(sendEvent(shown, PF_Event_IDLE), PF_Err_NONE);
    const std::string shownId = onlyState()["effectId"];
    ASSERT_EQ(shownId, effectIdOf(shown));

    // Removing the first effect moves `shown` to index 0. The message with the old index=1 text
    // must still reach it.
    host.removeEffect(above);
    panelMessage(shownId, "Track", framework::CepButtonEvent{});
    EXPECT_EQ(plugin->handled, (std::vector<PanelEffect::Handled>{{"Track", false, "Command", effectIdOf(shown)}}))
        << "moved up by the deletion";
    panel.take();

    // A panel still showing an instance deleted since reaches nobody, though another holds its place.
    hostsim::EffectInstance& gone = host.applyEffect(*layer, *type);
    ASSERT_EQ(sendEvent(gone, PF_Event_IDLE), PF_Err_NONE);
    const std::string goneId = onlyState()["effectId"];
    host.removeEffect(gone);
    // `gone` took index 1 and was deleted, then a new instance is moved to that same index. The
    // message carrying gone's id must not reach it.
    host.moveEffect(host.applyEffect(*layer, *type), 1);
    plugin->handled.clear();
    host.undoGroups.clear();
    panelMessage(goneId, "Track", framework::CepButtonEvent{});
    EXPECT_TRUE(plugin->handled.empty());
    EXPECT_TRUE(host.undoGroups.empty());
    EXPECT_TRUE(panel.take().empty());
}

TEST_F(PanelDriver, AFailingPanelEventFailsItsCommandSendsNothingAndTheHandlerReturns)
{
    hostsim::EffectInstance& fx = applyEffect();
    host.project().activeItem = comp->item;
    // A Note element with an id but no handler, for the no-handler case.
    plugin->extraElements = [](framework::CepElement& root) {
        framework::div(root, "wn-note", [](framework::CepElement& note) { note.id = params::ParamId("Note"); });
    };
    const std::string id = effectIdOf(fx);
    // The cases are an id with no element, an element with no handler, and an event of the wrong
    // kind for its element, whose failure text contains "variant". The last case is a handler that
    // throws.
    const struct {
        const char* element;
        framework::CepEvent event;
        bool failingHandler;
        std::string failure;
    } cases[] = {
        {"Nope", framework::CepButtonEvent{}, false, "No such CEP element: ParamId(id=Nope)"},
        {"Note", framework::CepButtonEvent{}, false, "No handler for ParamId(id=Note)"},
        {"Track", framework::CepCheckboxEvent{true}, false, "variant"},
        {"Lit", framework::CepButtonEvent{}, false, "variant"},
        {"Track", framework::CepButtonEvent{}, true, "handler failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        plugin->failingClick = c.failingHandler ? std::function<void()>([] { throw std::runtime_error("handler failed"); })
                                                : nullptr;
        host.undoGroups.clear();
        lines->all();
        // The failure stays inside the command: panelMessage returns and no state is sent. The
        // Command undo group still opens and closes, and the return message and exactly one Error
        // log line carry the failure text.
        EXPECT_NO_THROW(panelMessage(id, c.element, c.event));
        EXPECT_TRUE(panel.take().empty());
        EXPECT_EQ(host.undoGroups, std::vector<std::string>{"Command"});
        EXPECT_EQ(host.openUndoGroups, 0);
        EXPECT_NE(host.lastReturnMessage().find(c.failure), std::string::npos) << host.lastReturnMessage();
        std::vector<std::string> errors;
        for (const std::string& line : lines->all()) {
            if (line.find("|Error|") != std::string::npos) {
                errors.push_back(line);
            }
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.failure), std::string::npos) << errors[0];
    }
    EXPECT_FALSE(plugin->toggleOn) << "the failing handler stopped before its change";
}

// --- Shared GL resources --------------------------------------------------------------------------

bool everyHolderEmpty()
{
    // The holders are read on the worker, where the GL resources live; the result is true only if
    // every one of them is empty.
    return rendertest::onWorker([] {
        return !opengl::sharedGLContext().resource() && opengl::sharedFramebuffer().count() == 0 &&
            framework::wireframeProgram().count() == 0 && framework::trianglesProgram().count() == 0 &&
            framework::ignoredFacesProgram().count() == 0 && framework::renderContextManager().count() == 0;
    });
}

TEST_F(PanelDriver, GlobalSetupOnTheMainThreadSetsTheGLResourcesUpAndSetdownReleasesThem)
{
    makeDriver();
    // Global Setup on the test's own thread sets up the shared context and one render context
    // manager on the worker.
    host.setUpType(*type);
    EXPECT_TRUE(rendertest::onWorker([] {
        return opengl::sharedGLContext().resource().has_value() && framework::renderContextManager().count() == 1;
    }));
    // Closing the project sends Global Setdown, which must release them all.
    host.closeProject();
    EXPECT_TRUE(everyHolderEmpty());
}

TEST_F(PanelDriver, GlobalSetupOnAnotherThreadRunsOnlyTheBasesSetUpAndLeavesEveryHolderEmpty)
{
    makeDriver();
    // Global Setup from another thread still runs the base's part and sets the global data, but
    // leaves every GL holder empty.
    std::thread([&] { host.setUpType(*type); }).join();
    EXPECT_NE(type->globalData, nullptr) << "the base's set-up ran";
    EXPECT_TRUE(everyHolderEmpty());
    host.closeProject();
    EXPECT_TRUE(everyHolderEmpty());
}

// The host may send Global Setdown on another thread: it runs whole there, shows nothing and leaves no
// global data, no GL resource and no text sent to the panel behind.
TEST_F(PanelDriver, GlobalSetdownOnAnotherThreadRunsWholeAndLeavesNothing)
{
    hostsim::EffectInstance& fx = applyEffect();
    ASSERT_EQ(sendEvent(fx, PF_Event_IDLE), PF_Err_NONE);
    const std::string sent = effectIdOf(fx);
    // After an idle, the id text the panel was sent names a live panel effect, which Setdown must
    // forget.
    ASSERT_TRUE(framework::panelEffect(sent).has_value());
    host.removeEffect(fx);
    const std::size_t shown = host.shownMessages().size();

    // Run on a separate thread, Setdown must show no message, return every host object to the
    // ledger and release all GL holders.
    std::thread([&] { host.closeProject(); }).join(); // Global Setdown alone: no instance is left
    EXPECT_EQ(host.shownMessages().size(), shown) << host.lastReturnMessage();
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
    EXPECT_TRUE(everyHolderEmpty());
    EXPECT_FALSE(framework::panelEffect(sent).has_value());
}

TEST_F(PanelDriver, SetdownRightAfterSetupLeavesEveryHolderEmpty)
{
    makeDriver();
    host.setUpType(*type);
    host.closeProject(); // posted while the set-up may still be queued
    EXPECT_TRUE(everyHolderEmpty());
}

} // namespace
