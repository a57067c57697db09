// The effect driver and the command dispatch, driven through the simulated host.
#include "DriverFixture.h"

#include "framework/AegpGlobals.h"
#include "framework/EcwPluginDriver.h"
#include "framework/Main.h"
#include "framework/ecw/ParamsSetup.h"
#include "framework/effect/PFEffect.h"

#include "ae/HostErrors.h"
#include "log/SinkWriter.h"
#include "utils/Exceptions.h"

#include <testsupport/FailureText.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using frameworktest::DriverFixture;

// Layout of the tests: 2 "Amount" slider, 3-5 the "Group" topic with the "Flag" checkbox, so with the
// fixed elements 7 host parameters.
class Driver : public DriverFixture {
protected:
    void SetUp() override
    {
        // The layout is assigned before makeEffect, and the driver it builds reflects this layout
        // in the tree test below.
        plugin->layout = [this](framework::EcwContainer& root) {
            framework::slider(root, params::ParamId("Amount"), [this](framework::EcwSlider& s) {
                s.setup([this](framework::EcwSliderSetupProps& p) {
                    p.name = "Amount";
                    // Counts slider changes so the user-change test can check that the handler ran
                    // exactly once.
                    p.onChange = [this](framework::effect::PFEffect&) { ++changes; };
                });
            });
            framework::topic(root, params::ParamId("Group"), [](framework::EcwTopic& t) {
                t.setup([](framework::EcwTopicSetupProps& p) { p.name = "Group"; });
                framework::checkbox(t, params::ParamId("Flag"), [](framework::EcwCheckbox& c) {
                    c.setup([](framework::EcwCheckboxSetupProps& p) { p.name = "Flag"; });
                });
            });
        };
        makeEffect();
    }

    PF_Err changeParam(hostsim::EffectInstance& fx, A_long index)
    {
        // The parameter index goes in the first member of the extra record that the
        // USER_CHANGED_PARAM command carries.
        PF_UserChangedParamExtra extra{index};
        return host.run(PF_Cmd_USER_CHANGED_PARAM, &fx, nullptr, nullptr, &extra);
    }

    // A mark in the instance's saved data and one in its data of the run, published by the command.
    void publishMarks(hostsim::EffectInstance& fx)
    {
        // The marks are set inside a command on the instance. Per the test comments below, the
        // command publishes them into the render copy.
        inCommand(fx, [this](framework::effect::PFEffect& effect) {
            effect.extra().put(savedMark, utils::Dynamic::Primitive::ofInt(1));
            effect.resetableExtra().put(runMark, utils::Dynamic::Primitive::ofInt(2));
        });
    }
    // Both marks of publishMarks in a render's copy.
    void expectMarks(const framework::EcwPluginRenderCopy& seen) const
    {
        // savedMark must map to 1 in the saved map, and runMark to 2 in the map of the run.
        EXPECT_EQ(seen.extra.get(savedMark), utils::Dynamic(utils::Dynamic::Primitive::ofInt(1)));
        EXPECT_EQ(seen.resetableExtra.get(runMark), utils::Dynamic(utils::Dynamic::Primitive::ofInt(2)));
    }

    int changes = 0;
    const utils::Dynamic::Primitive savedMark = utils::Dynamic::Primitive::ofString("saved");
    const utils::Dynamic::Primitive runMark = utils::Dynamic::Primitive::ofString("run");
};

// The last case shows that each field keeps only its low bits: minor 17 becomes 1 at bit 15, bug
// 18 becomes 2 at bit 11, and build 0x3FF becomes 0x1FF. Major 1 sits at bit 19.
TEST(PackVersion, PacksTheHostSdkBitFields)
{
    const struct {
        ae::Version version;
        std::uint32_t packed;
    } cases[] = {
        {{2023, 3, 0, ae::Stage::RELEASE, 0}, 0x30398600u},
        {{2023, 3, 0, ae::Stage::DEVELOPMENT, 0}, 0x30398000u},
        {{128, 0, 0, ae::Stage::DEVELOPMENT, 0}, 0u}, // seven bits of major: 128 wraps
        {{1, 17, 18, ae::Stage::DEVELOPMENT, 0x3FF}, (1u << 19) | (1u << 15) | (2u << 11) | 0x1FFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(framework::packVersion(c.version), c.packed) << c.version.toString();
    }
}

TEST_F(Driver, BuildsItsTreeUpdateListAndParameterMapOnce)
{
    // Seven host parameters: the three layout elements plus the fixed ones.
    EXPECT_EQ(driver->paramInfoStorage()->count, 7);
    std::vector<std::string> updated;
    for (const auto& element : driver->uiElements()) {
        updated.push_back(element->paramId.toString());
    }
    // Only the layout's three elements are listed, in declaration order, with the topic before its
    // checkbox.
    EXPECT_EQ(updated, (std::vector<std::string>{"ParamId(id=Amount)", "ParamId(id=Group)", "ParamId(id=Flag)"}));
    // A second driver built from the same plugin must get a different session key.
    const framework::EcwPluginDriver other(plugin);
    EXPECT_NE(other.sessionKey(), driver->sessionKey()) << "each driver draws its own key";
}

TEST_F(Driver, GlobalSetupDeclaresFlagsAndVersionAndParamsSetupTheCustomUi)
{
    host.setUpType(*type);
    EXPECT_EQ(type->outFlags, 0x06008442);
    EXPECT_EQ(type->outFlags2, 0x08821408);
    EXPECT_EQ(type->version, 0x30398600u);
    ASSERT_NE(type->globalData, nullptr);
    // Global setup allocates an 8-byte handle for global data.
    EXPECT_EQ(host.suites().handle.host_get_handle_size(type->globalData), 8);
    EXPECT_EQ(type->numParams, 7);
    EXPECT_EQ(type->params.size(), 7u);
    const auto registered = host.log().calls("register_ui");
    ASSERT_EQ(registered.size(), 1u);
    // Compares the four arguments after the first of the single UI registration.
    EXPECT_EQ(std::vector<std::string>(registered[0].args.begin() + 1, registered[0].args.begin() + 5),
              (std::vector<std::string>{"13", "1000", "1000", "2"}));
}

TEST_F(Driver, UserChangesReachTheElementOrFailWithItsMessage)
{
    auto& fx = host.applyEffect(*layer, *type);
    std::vector<std::string> debugLines;
    const logging::Severity previous = logging::minimumSeverity();
    // Debug logging is switched on and captured only for this one change. The previous severity
    // and the default writer are restored right after.
    logging::setMinimumSeverity(logging::Severity::Debug);
    logging::setSink(
        [&](logging::LogLevel level, std::string_view tag, std::string_view message, const std::exception_ptr&) {
            if (level == logging::LogLevel::Debug && tag == "io.corvane.framework.EcwPluginDriver") {
                debugLines.emplace_back(message);
            }
        });
    // Index 2 is the Amount slider, so its onChange runs and a debug line names it.
    EXPECT_EQ(changeParam(fx, 2), PF_Err_NONE);
    logging::setWriters({logging::defaultWriter()});
    logging::setMinimumSeverity(previous);
    EXPECT_EQ(debugLines, std::vector<std::string>{"User changed param: ParamId(id=Amount)."});
    EXPECT_EQ(changes, 1);
    // Index 4 is the Flag checkbox, which has no handler. The 0x100 out-flag bit, which each
    // failure below sets along with a message, stays clear.
    EXPECT_EQ(changeParam(fx, 4), PF_Err_NONE) << "no handler: nothing happens";
    EXPECT_EQ(host.lastOutData().out_flags & 0x100, 0);
    const struct {
        A_long index;
        const char* message;
    } failures[] = {
        {3, "Can't handle event for element ParamId(id=Group) because of it's type."},
        {0, "Can't handle event for element ParamId(id=ecw-ae-layer) because of it's type."},
        {99, "Unknown error. See logs for details."},
    };
    // Index 3 is the topic, index 0 is the fixed layer parameter, and 99 is out of range. Each
    // still returns PF_Err_NONE: the failure reaches the user only through the return message and
    // the flag bit.
    for (const auto& f : failures) {
        EXPECT_EQ(changeParam(fx, f.index), PF_Err_NONE) << f.index;
        EXPECT_EQ(host.lastReturnMessage(), f.message);
        EXPECT_NE(host.lastOutData().out_flags & 0x100, 0);
    }
}

TEST_F(Driver, CommandsWithoutARequiredRecordAreReportedToTheUser)
{
    auto& fx = host.applyEffect(*layer, *type);
    // None of these commands gets its extra record here. Each is reported with the generic
    // message, and the host still sees PF_Err_NONE.
    for (PF_Cmd cmd : {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_EVENT, PF_Cmd_COMPLETELY_GENERAL, PF_Cmd_ARBITRARY_CALLBACK,
                       PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER}) {
        EXPECT_EQ(host.run(cmd, &fx), PF_Err_NONE) << cmd;
        EXPECT_EQ(host.lastReturnMessage(), "Unknown error. See logs for details.") << cmd;
        EXPECT_NE(host.lastOutData().out_flags & 0x100, 0) << cmd;
    }
}

TEST_F(Driver, RenderIsRefusedAndUnknownCommandsDoNothing)
{
    auto& fx = host.applyEffect(*layer, *type);
    // Plain RENDER is refused with a message rather than an error code.
    EXPECT_EQ(host.run(PF_Cmd_RENDER, &fx), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(),
              "PF_Cmd_RENDER should not be called with PF_OutFlag2_SUPPORTS_SMART_RENDER flag enabled");
    // None of these command numbers, a negative one included, sets any out flag.
    for (PF_Cmd cmd : {2, 9, 10, 12, 16, 18, 21, 25, 27, -1, 29}) {
        EXPECT_EQ(host.run(cmd, &fx), PF_Err_NONE) << cmd;
        EXPECT_EQ(host.lastOutData().out_flags, 0) << cmd;
    }
    // commandLogName falls back to "Unknown" plus the number for an unnamed command.
    EXPECT_EQ(framework::commandLogName(9), "Unknown 9");
    EXPECT_EQ(framework::commandLogName(PF_Cmd_PARAMS_SETUP), "Params");
    EXPECT_EQ(framework::commandLogName(PF_Cmd_UPDATE_PARAMS_UI), "Update marams UI");
}

TEST_F(Driver, HostErrorsTravelAsCodesAndOthersThroughTheEffectsTransformation)
{
    auto& fx = host.applyEffect(*layer, *type);
    std::vector<std::pair<logging::LogLevel, std::string>> lines;
    // Collects the exceptions logged under the effect's tag together with their levels. The
    // default writer is put back at the end of the test.
    logging::setSink([&](logging::LogLevel level, std::string_view tag, std::string_view, const std::exception_ptr& e) {
        if (tag == "io.corvane.ae.Effect" && e) {
            lines.emplace_back(level, logging::exceptionText(e));
        }
    });
    // An exception carrying a host code is returned to the host as that same code, with no message
    // for the user.
    for (PF_Err code : {PF_Interrupt_CANCEL, PF_Err_OUT_OF_MEMORY}) {
        plugin->onEvent = [code](framework::effect::PFEffect&) { ae::checkPFErr(code); };
        PF_EventExtra extra = host.makeEventExtra({});
        EXPECT_EQ(host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra), code);
        EXPECT_EQ(host.lastReturnMessage(), "");
    }
    ASSERT_GE(lines.size(), 2u);
    // The cancel is logged as a warning and out-of-memory as an error.
    EXPECT_EQ(lines[0].first, logging::LogLevel::Warning) << "the host's cancel is a warning";
    EXPECT_EQ(lines[1].first, logging::LogLevel::Error);

    plugin->onEvent = [](framework::effect::PFEffect&) { throw utils::IllegalStateException("inner"); };
    // Any other exception goes through plugin->transform. The message of the exception it returns
    // is shown, and the command returns PF_Err_NONE.
    plugin->transform = [](std::exception_ptr) {
        return std::make_exception_ptr(utils::IllegalStateException("Shown to the user."));
    };
    PF_EventExtra extra = host.makeEventExtra({});
    EXPECT_EQ(host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "Shown to the user.");
    // If the transformation itself throws, that exception's message is the one shown.
    plugin->transform = [](std::exception_ptr) -> std::exception_ptr {
        throw utils::IllegalStateException("The transformation failed.");
    };
    EXPECT_EQ(host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "The transformation failed.");
    logging::setWriters({logging::defaultWriter()});
}

TEST_F(Driver, OtherHostsAndOldVersionsAreRefused)
{
    host.setUpType(*type);
    // For a host with another application id, ABOUT returns 514 and leaves the out data without a
    // message.
    host.applId = HOSTSDK_FOURCC('P', 'R', 'M', 'R');
    EXPECT_EQ(host.run(PF_Cmd_ABOUT, nullptr, nullptr, nullptr, nullptr, std::nullopt, type), 514);
    EXPECT_EQ(host.lastReturnMessage(), "") << "the out-data is not touched";
    host.applId = HOSTSDK_FOURCC('F', 'X', 'T', 'C');
    // On the expected host with version 16, ABOUT returns 514 with a message naming 17.0 as the
    // oldest supported version. No out flags are set.
    framework::setAeVersion(framework::AEVersion{16, 0, 0, false});
    EXPECT_EQ(host.run(PF_Cmd_ABOUT, nullptr, nullptr, nullptr, nullptr, std::nullopt, type), 514);
    EXPECT_EQ(host.lastReturnMessage(),
              "Corvane Scripted doesn't support the current version of After Effects. "
              "Please use After Effects 2020 (17.0) and newer.");
    EXPECT_EQ(host.lastOutData().out_flags, 0);
    // Version 17 is accepted, so ABOUT runs and returns the plugin's text.
    framework::setAeVersion(framework::AEVersion{17, 0, 0, false});
    EXPECT_EQ(host.run(PF_Cmd_ABOUT, nullptr, nullptr, nullptr, nullptr, std::nullopt, type), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "Scripted about");
}

// Each overlay pixel is opaque red or transparent; the layer frame shows through the transparent ones.
TEST_F(Driver, SmartRenderCopiesTheInputOrPutsItBehindTheOverlay)
{
    auto& fx = host.applyEffect(*layer, *type);
    // A 4 x 2 layer and comp keep the pixel checks small. Every input pixel gets the same value.
    layer->width = 4;
    layer->height = 2;
    comp->item->width = 4;
    comp->item->height = 2;
    const PF_Pixel8 inputPixel{255, 10, 200, 30};
    layer->frames = [&](A_long, hostsim::World& world) {
        for (A_long y = 0; y < world.height(); ++y) {
            for (A_long x = 0; x < world.width(); ++x) {
                world.pixel8(x, y) = inputPixel;
            }
        }
    };
    // With no overlay set, the output is the input frame unchanged.
    const auto plain = host.smartRender(fx);
    ASSERT_EQ(plain.renderErr, PF_Err_NONE);
    for (A_long x = 0; x < 4; ++x) {
        EXPECT_EQ(std::memcmp(&plain.output->pixel8(x, 1), &inputPixel, 4), 0) << x;
    }

    hostsim::World overlay(4, 2, AEGP_WorldType_8);
    for (A_long x = 0; x < 4; ++x) {
        // Odd columns get an opaque red pixel (alpha first), even columns a fully transparent one.
        overlay.pixel8(x, 0) = x % 2 ? PF_Pixel8{255, 255, 0, 0} : PF_Pixel8{0, 0, 0, 0};
        overlay.pixel8(x, 1) = overlay.pixel8(x, 0);
    }
    bool scratchEnded = false;
    plugin->overlay = [&](const utils::Lifetime& scratch, framework::effect::PFEffect&) {
        // The deferred action proves the scratch lifetime handed to the overlay ends before
        // smartRender returns.
        scratch.defer([&] { scratchEnded = true; });
        return &overlay.layerDef();
    };
    const auto drawn = host.smartRender(fx);
    ASSERT_EQ(drawn.renderErr, PF_Err_NONE);
    EXPECT_TRUE(scratchEnded);
    for (A_long x = 0; x < 4; ++x) {
        // Odd columns show the overlay, even columns the input behind it.
        const PF_Pixel8 want = x % 2 ? PF_Pixel8{255, 255, 0, 0} : inputPixel;
        EXPECT_EQ(std::memcmp(&drawn.output->pixel8(x, 0), &want, 4), 0) << x;
    }

    scratchEnded = false;
    plugin->overlay = [&](const utils::Lifetime& scratch, framework::effect::PFEffect&) -> PF_EffectWorld* {
        scratch.defer([&] { scratchEnded = true; });
        // The overlay fails after deferring onto its scratch scope. The scope must still end, and
        // the render still reports PF_Err_NONE.
        throw utils::IllegalStateException("No overlay today.");
    };
    const auto failed = host.smartRender(fx);
    EXPECT_TRUE(scratchEnded) << "the scratch scope ends on failure too";
    EXPECT_EQ(failed.renderErr, PF_Err_NONE);
    // No host call the simulator lacks was made in any of the three renders.
    EXPECT_TRUE(host.log().unimplemented().empty());
}

TEST_F(Driver, AFailureEndingTheRenderReleasesTheScratchScopeAndIsReportedOnce)
{
    auto& fx = host.applyEffect(*layer, *type);
    std::vector<std::string> errors;
    logging::setSink([&](logging::LogLevel level, std::string_view tag, std::string_view, const std::exception_ptr& e) {
        if (level == logging::LogLevel::Error && tag == "io.corvane.ae.Effect" && e) {
            errors.push_back(logging::exceptionText(e));
        }
    });
    bool scratchEnded = false;
    plugin->overlay = [&](const utils::Lifetime& scratch, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        scratch.defer([&] { scratchEnded = true; });
        // The deferred action on the effect's lifetime throws when that lifetime ends, after the
        // overlay has returned.
        effect.lifetime().defer([] { throw utils::IllegalStateException("Can't check the parameter in."); });
        return nullptr;
    };
    const auto rendered = host.smartRender(fx);
    logging::setWriters({logging::defaultWriter()});

    EXPECT_TRUE(scratchEnded) << "the scratch scope ends although the local one failed to";
    EXPECT_EQ(rendered.renderErr, PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "Can't check the parameter in.");
    // The failure is both shown to the user and logged exactly once as an error.
    EXPECT_EQ(errors, std::vector<std::string>{"utils::IllegalStateException: Can't check the parameter in."});
}

TEST_F(Driver, AFailureEndingASuccessfulCommandIsReportedToTheUser)
{
    auto& fx = host.applyEffect(*layer, *type);
    plugin->onEvent = [](framework::effect::PFEffect& effect) {
        // The command itself succeeds, but ending its lifetime throws. That failure is shown and
        // sets the 0x100 bit.
        effect.lifetime().defer([] { throw utils::IllegalStateException("The release failed."); });
    };
    PF_EventExtra extra = host.makeEventExtra({});
    EXPECT_EQ(host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "The release failed.");
    EXPECT_NE(host.lastOutData().out_flags & 0x100, 0);

    // After a failed command, the command's failure is the one the user sees.
    plugin->onEvent = [](framework::effect::PFEffect& effect) {
        effect.lifetime().defer([] { throw utils::IllegalStateException("The release failed."); });
        throw utils::IllegalStateException("The command failed.");
    };
    // Reuses the same event record. When both the command and the release fail, only the command's
    // message is shown.
    EXPECT_EQ(host.run(PF_Cmd_EVENT, &fx, nullptr, nullptr, &extra), PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "The command failed.");
}

TEST_F(Driver, ARenderViewReadsOnlyTheRenderCopy)
{
    auto& fx = host.applyEffect(*layer, *type);
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        // Written in a command, so the render copy read below holds it.
        effect.extra().put(utils::Dynamic::Primitive::ofString("saved"), utils::Dynamic::Primitive::ofInt(1));
    });
    std::vector<std::string> refusals;
    std::optional<utils::Dynamic::Map> seen;
    plugin->overlay = [&](const utils::Lifetime&, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        // Inside the render the effect reports the Render purpose.
        EXPECT_EQ(effect.purpose(), framework::effect::PFEffect::Purpose::Render);
        seen = effect.renderCopy()->extra;
        // Each of the three live accessors must refuse with the same message during a render.
        // failureText captures that message.
        for (const auto& live : std::vector<std::function<void()>>{
                 [&] { effect.extra(); }, [&] { effect.resetableExtra(); }, [&] { effect.scheduler(); }}) {
            refusals.push_back(testsupport::failureText(live));
        }
        return nullptr;
    };
    ASSERT_EQ(host.smartRender(fx).renderErr, PF_Err_NONE);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->get(utils::Dynamic::Primitive::ofString("saved")),
              utils::Dynamic(utils::Dynamic::Primitive::ofInt(1)));
    const std::string refused = "The instance's live data can't be used while rendering; read its render copy.";
    EXPECT_EQ(refusals, (std::vector<std::string>{refused, refused, refused}));
}

// A save flattens the instance before the render's first read: the render reads the maps as they were
// last published, and the frame gets its overlay.
TEST_F(Driver, ARenderAfterASaveReadsTheLastPublishedCopy)
{
    auto& fx = host.applyEffect(*layer, *type);
    publishMarks(fx);
    // The flatten runs before the render starts, so the render's first read comes after the save.
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);
    std::shared_ptr<const framework::EcwPluginRenderCopy> seen;
    plugin->overlay = [&](const utils::Lifetime&, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        seen = effect.renderCopy();
        return nullptr;
    };
    EXPECT_EQ(host.smartRender(fx).renderErr, PF_Err_NONE) << host.lastReturnMessage();
    ASSERT_TRUE(seen);
    expectMarks(*seen);
    // Sets the flattened instance up again after the check.
    ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx), PF_Err_NONE);
}

// A render that started before a save (or before the instance was removed) reads after it: its own copy
// of the handle still holds the released reference, and it reads the maps as last published.
TEST_F(Driver, ARenderStartedBeforeTheReleaseReadsTheLastPublishedCopy)
{
    for (const PF_Cmd release : {PF_Cmd_SEQUENCE_FLATTEN, PF_Cmd_SEQUENCE_SETDOWN}) {
        SCOPED_TRACE(release);
        // A fresh instance for each release command, since SETDOWN removes the instance.
        auto& fx = host.applyEffect(*layer, *type);
        publishMarks(fx);
        std::promise<void> started;
        std::promise<void> released;
        std::shared_future<void> releasedFuture = released.get_future().share();
        std::shared_ptr<const framework::EcwPluginRenderCopy> seen;
        plugin->overlay = [&](const utils::Lifetime&, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
            // Tells the main thread the render is inside the overlay, then holds it there until
            // the release has run. Only then does the render read its copy.
            started.set_value();
            releasedFuture.wait();
            seen = effect.renderCopy();
            return nullptr;
        };
        auto render = host.startSmartRender(fx);
        started.get_future().wait();
        // The render waits for the release: no early return before it is let go.
        EXPECT_EQ(host.run(release, &fx), PF_Err_NONE);
        released.set_value();
        EXPECT_EQ(render.wait().renderErr, PF_Err_NONE);
        EXPECT_EQ(host.lastReturnMessage(), "");
        ASSERT_TRUE(seen);
        expectMarks(*seen);
        // Only a flatten leaves an instance that needs setting up again.
        if (release == PF_Cmd_SEQUENCE_FLATTEN) {
            ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx), PF_Err_NONE);
        }
    }
}

// Run under the thread sanitizer: a render reads the instance's data while the main thread edits it,
// flattens it and sets it up again.
TEST_F(Driver, ARenderReadsWhileTheMainThreadFlattensAndEdits)
{
    auto& fx = host.applyEffect(*layer, *type);
    const auto key = utils::Dynamic::Primitive::ofString("count");
    std::atomic<bool> mainDone{false};
    std::atomic<int> reads{0};
    std::promise<void> reading;
    plugin->overlay = [&](const utils::Lifetime&, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        // A first read before signalling, so the main thread starts editing only once the render
        // is already reading.
        effect.renderCopy();
        reading.set_value();
        do {
            const std::shared_ptr<const framework::EcwPluginRenderCopy> copy = effect.renderCopy();
            for (const auto& [k, v] : copy->extra) {
                // Turns every key and value into text so the whole copy is read. An absent value
                // adds nothing, and the result is discarded.
                static_cast<void>(k.toString() + (v ? v->toString() : ""));
            }
            ++reads;
        } while (!mainDone || reads < 2);
        return nullptr;
    };
    auto render = host.startSmartRender(fx);
    reading.get_future().wait();
    for (int i = 0; i < 20; ++i) {
        inCommand(fx, [&](framework::effect::PFEffect& effect) {
            effect.extra().put(key, utils::Dynamic::Primitive::ofInt(i));
            // Each round also adds a new integer key with an empty array, so the map grows over
            // the 20 rounds.
            effect.extra().put(utils::Dynamic::Primitive::ofInt(i), utils::Dynamic::Array());
        });
        // Every round flattens and sets the instance up again while the render keeps reading.
        ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);
        ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx), PF_Err_NONE);
    }
    mainDone = true;
    EXPECT_EQ(render.wait().renderErr, PF_Err_NONE);
    EXPECT_EQ(host.lastReturnMessage(), "");
    EXPECT_GE(reads, 2);
}

} // namespace
