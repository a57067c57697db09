// The effect views inside and outside commands, and the Update Params UI pass.
#include "DriverFixture.h"
#include "FakeEffect.h"

#include "framework/SequenceData.h"
#include "framework/ecw/ParamsSetup.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"

#include "ae/HostErrors.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using framework::effect::PFEffect;
using frameworktest::DriverFixture;

// Uses the name as both object and text, so options made from the same name are taken for the same
// option.
framework::PopupOption option(const std::string& name)
{
    return framework::PopupOption::fromObject(name, name);
}

// Puts every name, in order, into a single group.
framework::PopupLayout layoutOf(std::vector<std::string> names)
{
    framework::PopupGroup group;
    for (const auto& name : names) {
        group.options.push_back(option(name));
    }
    return framework::PopupLayout{{group}};
}

// Parameters: 2 "Fixed" slider (value not updatable, declared disabled), 3 "Live" slider (value
// updatable), 4 "Mode" popup (value updatable), 5 "Go" button.
class EffectViews : public DriverFixture {
protected:
    void SetUp() override
    {
        // Each ui callback runs during an Update Params UI pass; setup values are what the
        // parameters are declared with.
        plugin->layout = [this](framework::EcwContainer& root) {
            framework::slider(root, params::ParamId("Fixed"), [this](framework::EcwSlider& s) {
                s.setup([](framework::EcwSliderSetupProps& p) {
                    p.name = "Fixed";
                    p.disabled = true;
                });
                s.ui([this](framework::EcwSliderUIProps& ui, PFEffect&) {
                    // When set, the Fixed slider's record carries a value it may not update, a
                    // name longer than the host keeps, cleared disabled, and hidden.
                    if (updateFixed) {
                        ui.value = 50;
                        ui.name = "A name of thirty-one bytes long";
                        ui.disabled = false;
                        ui.hidden = true;
                    }
                });
            });
            framework::slider(root, params::ParamId("Live"), [](framework::EcwSlider& s) {
                s.setup([](framework::EcwSliderSetupProps& p) {
                    p.name = "Live";
                    p.valueUpdatable = true;
                });
                s.ui([](framework::EcwSliderUIProps& ui, PFEffect&) { ui.value = 7; });
            });
            framework::popup(root, params::ParamId("Mode"), [](framework::EcwPopup& p) {
                p.setup([](framework::EcwPopupSetupProps& props) {
                    props.name = "Mode";
                    props.layout = layoutOf({"one", "two", "three"});
                    props.valueUpdatable = true;
                });
                p.ui([](framework::EcwPopupUIProps& ui, PFEffect&) {
                    // "two" is second in the layout the value carries, first in the new one.
                    ui.value = framework::EcwPopupUIProps::ValueUpdate{layoutOf({"one", "two"}), option("two").id};
                    // Replaces the choices shown; the value is still matched against the layout it
                    // carries.
                    ui.layout = layoutOf({"two", "four"});
                });
            });
            framework::button(root, params::ParamId("Go"), [](framework::EcwButton& b) {
                b.setup([](framework::EcwButtonSetupProps& p) {
                    p.name = "Go";
                    p.label = "Start";
                });
                b.ui([](framework::EcwButtonUIProps& ui, PFEffect&) { ui.label = "Stop"; });
            });
        };
        // Registers the effect type with this layout; every test applies instances of it.
        makeEffect();
    }

    // Read by the Fixed slider's ui callback on each pass.
    bool updateFixed = true;
};

TEST_F(EffectViews, ThePFViewReadsSizesFromTheCommandAndFindsItsHostEffectOnce)
{
    // Layer size, plus the composition's pixel aspect and time, which the view reads from the
    // command's own records.
    layer->width = 320;
    layer->height = 200;
    comp->item->pixelAspect = {10, 11};
    comp->item->currentTime = {7, 30};
    auto& fx = host.applyEffect(*layer, *type);
    inCommand(
        fx,
        [&](PFEffect& effect) {
            const std::size_t before = host.log().calls().size();
            EXPECT_EQ(effect.width(), 320);
            EXPECT_EQ(effect.height(), 200);
            // 10/11 as a float is 0.90909094.
            EXPECT_EQ(effect.pixelAspectRatio(), 0.90909094f);
            EXPECT_EQ(effect.currentLayerFrame().value.frame, 7);
            // None of the size, aspect or frame reads above made a host call.
            EXPECT_EQ(host.log().calls().size(), before) << "no host call for what the command's records hold";
            EXPECT_EQ(effect.id().index, 0);
            // Repeated id() and paramArray() calls reuse the host effect found by the first id(),
            // so AEGP_GetNewEffectForEffect runs once.
            effect.id();
            effect.paramArray();
            EXPECT_EQ(host.log().count("AEGP_GetNewEffectForEffect"), 1);
            EXPECT_EQ(effect.id().layerID.id, layer->id);
        },
        std::nullopt); // at the layer's current time
}

TEST_F(EffectViews, TheAegpViewIsFoundAgainByPosition)
{
    layer->width = 320;
    auto& first = host.applyEffect(*layer, *type, "First");
    host.applyEffect(*layer, *type, "Second");
    std::optional<framework::effect::AEGPEffectConstructorArgs> kept, keptSecond;
    // sublimate keeps the effect's layer and index and its parameter info storage, which outlive
    // the command.
    inCommand(first, [&](PFEffect& effect) { kept.emplace(framework::effect::sublimate(effect)); });
    ASSERT_TRUE(kept);

    utils::LifetimeDefinition outside;
    // A view outside commands is rebuilt from the kept args and lasts as long as the given
    // lifetime.
    auto view = framework::effect::getEffect(*kept, outside.lifetime());
    ASSERT_TRUE(view);
    EXPECT_EQ((*view)->width(), 640) << "the composition's size, not the layer's";
    EXPECT_EQ((*view)->name(), "First");
    // Outside commands there is no scheduler, and asking for one throws.
    try {
        (*view)->scheduler();
        ADD_FAILURE() << "no scheduler outside commands";
    } catch (const utils::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "An operation is not implemented.");
    }
    const auto again = framework::effect::sublimate(**view);
    EXPECT_EQ(again.id, kept->id);
    EXPECT_EQ(again.ecwParamInfoStorage, kept->ecwParamInfoStorage);
    // Same layer at index 1, where Second sits now.
    keptSecond.emplace(framework::effect::AEGPEffectConstructorArgs{{1, kept->id.layerID}, kept->ecwParamInfoStorage});
    view.reset();
    outside.terminate();

    // With First removed, Second moves to index 0, the kept index, and index 1 is past the single
    // remaining effect.
    host.removeEffect(first);
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const auto moved = framework::effect::getEffect(*kept, lifetime);
        ASSERT_TRUE(moved);
        EXPECT_EQ((*moved)->name(), "Second") << "the effect now at the kept index";
        EXPECT_FALSE(framework::effect::getEffect(*keptSecond, lifetime)) << "past the effect count";
    });
    // Once the layer is deleted, no index on it resolves.
    host.deleteLayer(*layer);
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        EXPECT_FALSE(framework::effect::getEffect(*kept, lifetime)) << "the layer is gone";
    });
}

// An effect of another plug-in: one slider, and a count of the generic calls it was sent.
int foreignGenericCalls = 0;

// Another plug-in's entry point: it declares one float slider and counts the
// PF_Cmd_COMPLETELY_GENERAL calls it receives.
PF_Err foreignEntry(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*)
{
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        PF_ParamDef slider{};
        slider.param_type = PF_Param_FLOAT_SLIDER;
        std::strcpy(reinterpret_cast<char*>(slider.name), "Amount");
        in->inter.add_param(in->effect_ref, -1, &slider);
        // num_params counts the input layer along with the slider.
        out->num_params = 2;
    }
    if (cmd == PF_Cmd_COMPLETELY_GENERAL) {
        ++foreignGenericCalls;
    }
    return PF_Err_NONE;
}

// What work done later keeps of an instance finds it by the instance's token: after an effect above
// is deleted, after a reorder, and never once it is deleted itself, though effects still sit at its
// index. An effect of another plug-in is never sent the generic call that asks for the token.
TEST_F(EffectViews, TheKeptIdentityFindsItsInstanceWhereverItMovesOnItsLayer)
{
    auto& first = host.applyEffect(*layer, *type, "First");
    auto& second = host.applyEffect(*layer, *type, "Second");
    host.applyEffect(*layer, *type, "Third");
    foreignGenericCalls = 0;
    // Four effects: First at 0, Second at 1, Third at 2, Foreign at 3.
    auto& foreign = host.applyEffect(*layer, host.registerEffect("Foreign", foreignEntry), "Foreign");
    std::optional<framework::effect::AEGPEffectConstructorArgs> kept;
    // keptIdentity keeps the index, the storage and the instance's token; here the index is 1.
    inCommand(second, [&](PFEffect& effect) { kept.emplace(framework::effect::keptIdentity(effect)); });
    ASSERT_TRUE(kept && kept->token);
    EXPECT_EQ(kept->id.index, 1);
    // Resolves the kept identity under a temporary lifetime, giving "none" when nothing matches.
    const auto nameFound = [&]() -> std::string {
        return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            const auto found = framework::effect::getEffect(*kept, lifetime);
            return found ? (*found)->name() : std::string("none");
        });
    };

    EXPECT_EQ(nameFound(), "Second");
    // From here the index alone would point elsewhere; each lookup still lands on Second through
    // its token.
    host.removeEffect(first);
    EXPECT_EQ(nameFound(), "Second") << "moved up by the deletion";
    host.moveEffect(second, 2);
    EXPECT_EQ(nameFound(), "Second") << "moved down below the others";
    host.moveEffect(foreign, 1);
    EXPECT_EQ(nameFound(), "Second") << "another plug-in's effect at the kept index";
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const auto found = framework::effect::getEffect(*kept, lifetime);
        ASSERT_TRUE(found);
        // A view found by token gives back the same token, so it can be kept again.
        const auto again = framework::effect::keptIdentity(**found);
        EXPECT_EQ(again.token, kept->token) << "the view found by the token keeps it";
        EXPECT_TRUE(framework::effect::sameInstance(again, *kept));
    });
    // Once Second is removed the token matches nothing, although other effects still sit at index
    // 1.
    host.removeEffect(second);
    EXPECT_EQ(nameFound(), "none");
    // Foreign effects were passed over without being sent the generic call.
    EXPECT_EQ(foreignGenericCalls, 0);
}

// An effect of another plug-in that declares no parameter besides its input layer.
PF_Err bareEntry(PF_Cmd cmd, PF_InData*, PF_OutData* out, PF_ParamDef**, PF_LayerDef*, void*)
{
    // Declares only the input layer, so there is no parameter at the anchor's index.
    if (cmd == PF_Cmd_PARAMS_SETUP) {
        out->num_params = 1;
    }
    if (cmd == PF_Cmd_COMPLETELY_GENERAL) {
        ++foreignGenericCalls;
    }
    return PF_Err_NONE;
}

// Only an effect without a parameter at the anchor's index (the host refuses that parameter's stream
// with its parameter error) is passed over as another plug-in's. Any other host failure while the
// anchor's name is read is raised as it is: taken for "not of this framework", it would lose the
// instance.
TEST_F(EffectViews, LookingForAKeptInstanceRaisesEveryHostErrorButAMissingAnchor)
{
    foreignGenericCalls = 0;
    host.applyEffect(*layer, host.registerEffect("Bare", bareEntry), "Bare");
    auto& ours = host.applyEffect(*layer, *type, "Ours");
    std::optional<framework::effect::AEGPEffectConstructorArgs> kept;
    inCommand(ours, [&](PFEffect& effect) { kept.emplace(framework::effect::keptIdentity(effect)); });
    ASSERT_TRUE(kept && kept->token);
    // Ours moves to index 0, so Bare, which has no anchor, sits at the kept index 1.
    host.moveEffect(ours, 0);
    const auto nameFound = [&]() -> std::string {
        return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
            const auto found = framework::effect::getEffect(*kept, lifetime);
            return found ? (*found)->name() : std::string("none");
        });
    };
    EXPECT_EQ(nameFound(), "Ours") << "past the effect without an anchor at the kept index";
    EXPECT_EQ(foreignGenericCalls, 0);

    // For each case, the host call to fail and the error code it returns.
    const struct {
        const char* call;
        A_Err code;
    } failures[] = {{"AEGP_GetStreamName", A_Err_GENERIC},
                    {"AEGP_GetStreamName", A_Err_PARAMETER},
                    {"AEGP_GetNewEffectStreamByIndex", A_Err_ALLOC}};
    // A_Err_PARAMETER from reading the name is raised like any other error; only the stream being
    // refused marks a missing anchor.
    for (const auto& failure : failures) {
        SCOPED_TRACE(std::string(failure.call) + " " + std::to_string(failure.code));
        // Makes the named host call return the code; the follow-up lookup below expects the host
        // to answer normally again.
        host.log().failOn(failure.call, failure.code);
        try {
            nameFound();
            ADD_FAILURE() << "the host error was swallowed";
        } catch (const ae::AfterEffectsAEGPException& e) {
            EXPECT_EQ(e.code(), failure.code);
        }
        EXPECT_EQ(nameFound(), "Ours") << "found again once the host answers";
    }
}

// While the host holds the instance's own data flat (flattened by a save, not set up again yet), the
// instance is neither found nor gone. A neighbour's flat data, or one without sequence data, is not
// the instance's: found nowhere else, the instance is gone. Asking a flat effect for its token shows
// the user nothing.
TEST_F(EffectViews, OnlyItsOwnFlatDataKeepsAKeptInstanceFromBeingGone)
{
    using framework::effect::InstanceState;
    auto& other = host.applyEffect(*layer, *type, "Other");
    auto& ours = host.applyEffect(*layer, *type, "Ours");
    std::optional<framework::effect::AEGPEffectConstructorArgs> kept;
    inCommand(ours, [&](PFEffect& effect) { kept.emplace(framework::effect::keptIdentity(effect)); });
    ASSERT_TRUE(kept && kept->token);
    // instanceState reports Found, Flat or Gone for the kept identity.
    const auto state = [&] { return framework::effect::instanceState(*kept); };
    const auto flatten = [&](hostsim::EffectInstance& fx) {
        ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_FLATTEN, &fx), PF_Err_NONE);
    };
    const auto setUpAgain = [&](hostsim::EffectInstance& fx) {
        ASSERT_EQ(host.run(PF_Cmd_SEQUENCE_RESETUP, &fx), PF_Err_NONE);
    };
    // Counts the messages already shown, so the end can check that none was added.
    const std::size_t shown = host.shownMessages().size();

    EXPECT_EQ(state(), InstanceState::Found);
    flatten(ours);
    // Flattened by the host: the instance is neither found nor gone.
    EXPECT_EQ(state(), InstanceState::Flat);
    setUpAgain(ours);
    // Ours is set up again and moved to index 0, so Other, which is then flattened, sits at the
    // kept index 1.
    host.moveEffect(ours, 0);
    flatten(other);
    EXPECT_EQ(state(), InstanceState::Found) << "past the flat effect at the kept index";
    host.removeEffect(ours);
    EXPECT_EQ(state(), InstanceState::Gone) << "beside a neighbour's flat data";
    setUpAgain(other);
    EXPECT_EQ(state(), InstanceState::Gone);
    // addInstance puts an instance without sequence data on the layer.
    host.addInstance(*layer, *type, "Bare");
    EXPECT_EQ(state(), InstanceState::Gone) << "beside an effect without sequence data";
    EXPECT_EQ(host.shownMessages().size(), shown);
}

TEST_F(EffectViews, SchedulersShareOneMapAndReadExtraIsTheLiveMap)
{
    auto& fx = host.applyEffect(*layer, *type);
    std::optional<framework::effect::AEGPEffectConstructorArgs> kept;
    inCommand(fx, [&](PFEffect& effect) {
        // The first scheduler call creates the map under the scheduler key and writes the job id
        // entry.
        effect.scheduler().currentJobID();
        const auto key = framework::EffectScheduler::Companion::effectSchedulerKey();
        const auto map = effect.resetableExtra().get(key)->toMap();
        effect.scheduler();
        // A second scheduler uses the same map content, not a copy.
        EXPECT_EQ(&effect.resetableExtra().get(key)->toMap().content(), &map.content());
        EXPECT_TRUE(map.containsKey(framework::EffectScheduler::Companion::jobIDKey()));
        kept.emplace(framework::effect::sublimate(effect));
    });
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const auto view = framework::effect::getEffect(*kept, lifetime);
        ASSERT_TRUE(view);
        (*view)->readExtra().put(utils::Dynamic::Primitive::ofString("k"), utils::Dynamic::Primitive::ofInt(3));
    });
    inCommand(fx, [&](PFEffect& effect) {
        EXPECT_EQ(effect.extra().get(utils::Dynamic::Primitive::ofString("k")), utils::Dynamic::Primitive::ofInt(3));
    });
}

TEST_F(EffectViews, OnlyTheTwoViewsCanBeSublimated)
{
    // A view of neither kind that sublimate knows.
    frameworktest::FakeEffect other;
    EXPECT_THROW(
        {
            try {
                framework::effect::sublimate(other);
            } catch (const utils::IllegalStateException& e) {
                EXPECT_STREQ(e.what(), "Impossible branch.");
                // Rethrown so EXPECT_THROW still sees the exception after its text is checked.
                throw;
            }
        },
        utils::IllegalStateException);
}

TEST_F(EffectViews, AnUpdatePassAppliesEachElementsRecordToItsParameter)
{
    auto& fx = host.applyEffect(*layer, *type);
    // Fixed is parameter 2; its declared flags carry PF_PUI_DISABLED from the setup.
    const A_long declaredFlags = fx.paramUi[2].ui_flags;
    ASSERT_NE(declaredFlags & PF_PUI_DISABLED, 0);
    // The pass runs each element's ui callback and applies its record with one PF_UpdateParamUI
    // per element, four here.
    ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_EQ(host.log().count("PF_UpdateParamUI"), 4) << "one call per listed element";

    const PF_ParamDef& fixed = fx.paramUi[2];
    // ui.disabled = false clears only PF_PUI_DISABLED; every other declared bit stays.
    EXPECT_EQ(fixed.ui_flags, declaredFlags & ~PF_PUI_DISABLED) << "only the disabled bit is cleared";
    // The 31-character name comes back as its first 30 characters.
    EXPECT_STREQ(reinterpret_cast<const char*>(fixed.name), "A name of thirty-one bytes lon");
    // Fixed is not value-updatable, so it keeps the declared default despite ui.value = 50.
    EXPECT_EQ(fixed.u.fs_d.value, type->params[2].def.u.fs_d.value) << "a value that is not updatable is ignored";
    EXPECT_TRUE(fx.params[2].hidden);
    EXPECT_EQ(fx.paramUi[3].u.fs_d.value, 7);
    // "two" is second in {"one", "two"}, so the value is 2 even though it comes first in the new
    // layout.
    EXPECT_EQ(fx.paramUi[4].u.pd.value, 2) << "found in the layout the value carries";
    EXPECT_EQ(fx.paramUi[4].u.pd.num_choices, 2);
    // The new layout's names are joined with "|".
    EXPECT_EQ(std::string(fx.paramUi[4].u.pd.u.namesptr).substr(0, 9), "two|four|");
    // Compared through prepareLiteral, the form in which the label text is written.
    EXPECT_EQ(std::string(fx.paramUi[5].u.button_d.u.namesptr), framework::prepareLiteral("Stop"));
}

TEST_F(EffectViews, DoNotUpdateUISkipsExactlyOnePass)
{
    auto& fx = host.applyEffect(*layer, *type);
    // Set inside a command, so the next pass makes no update.
    inCommand(fx, [](PFEffect& effect) { framework::ecwPluginData(effect.inData())->doNotUpdateUI = true; });
    ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);
    EXPECT_EQ(host.log().count("PF_UpdateParamUI"), 0);
    // The flag covers one pass only; the following pass updates all four elements again.
    ASSERT_EQ(host.run(PF_Cmd_UPDATE_PARAMS_UI, &fx), PF_Err_NONE);
    EXPECT_EQ(host.log().count("PF_UpdateParamUI"), 4);
}

} // namespace
