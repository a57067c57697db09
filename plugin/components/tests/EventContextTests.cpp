// The event context of an effect instance in its resettable data.
#include "ComponentsHost.h"

#include "components/EventContext.h"
#include "components/exports/SelectPointContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using components::EventContext;
using components::eventContext;

// A context that differs from the default, so a write can be told apart from a fresh instance's
// value.
const EventContext surfaceMask{"SURFACE_MASK"};

// The key under which the context text sits in an effect's resettable data. It is built on each
// call as a string primitive, so every check reads exactly that key.
utils::Dynamic::Primitive contextKey()
{
    return utils::Dynamic::Primitive::ofString("eventContext");
}

// The fixture's host provides applyEffect, inCommand and a shared layer and effect type for the
// tests below.
class EventContexts : public components_test::ComponentsHost {};

// Contexts compare by their text alone, so one built from "DEFAULT" equals the companion's
// default.
TEST(EventContextValue, IsEqualByTextAndDefaultsToDEFAULT)
{
    EXPECT_EQ(EventContext::Companion::DEFAULT().text, "DEFAULT");
    EXPECT_EQ(EventContext{"DEFAULT"}, EventContext::Companion::DEFAULT());
    EXPECT_NE(surfaceMask, EventContext::Companion::DEFAULT());
    EXPECT_EQ(components::exports::SELECT_POINT_CONTEXT.text, "SELECT_POINT") << "the picker's context";
}

TEST_F(EventContexts, EachInstanceKeepsItsOwnContextAndWritingTheDefaultKeepsTheEntry)
{
    auto& first = applyEffect();
    // The second instance comes from the same layer and type, so any leak between the two
    // instances' resettable data would show here.
    auto& second = host.applyEffect(*layer, *type);
    inCommand(first, [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(eventContext(effect), EventContext::Companion::DEFAULT()) << "a new instance";
        // A read that falls back to the default must not create the entry.
        EXPECT_FALSE(effect.resetableExtra().containsKey(contextKey())) << "nothing written on a read";
        eventContext(effect, surfaceMask);
        EXPECT_EQ(effect.resetableExtra().get(contextKey()),
                  utils::Dynamic(utils::Dynamic::Primitive::ofString("SURFACE_MASK")));
    });
    // The first instance's write left this instance at the default, so each instance keeps its own
    // data.
    inCommand(second, [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(eventContext(effect), EventContext::Companion::DEFAULT()) << "the other instance";
    });
    inCommand(first, [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(eventContext(effect), surfaceMask);
        // Writing the default stores its text under the key, so the entry stays present.
        eventContext(effect, EventContext::Companion::DEFAULT());
        EXPECT_EQ(eventContext(effect), EventContext::Companion::DEFAULT());
        EXPECT_EQ(effect.resetableExtra().get(contextKey()),
                  utils::Dynamic(utils::Dynamic::Primitive::ofString("DEFAULT")))
            << "the default is stored, not removed";
    });
}

TEST_F(EventContexts, OnlyAPrimitiveUnderTheExactKeyIsTheContext)
{
    auto& fx = applyEffect();
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        // The expectations below rely on puts through this map reaching the data that eventContext
        // reads from the effect.
        const utils::Dynamic::Map data = effect.resetableExtra();
        data.put(contextKey(), utils::Dynamic::Primitive::ofString(""));
        // An empty string under the key is returned as it stands and is not replaced by the
        // default.
        EXPECT_EQ(eventContext(effect).text, "") << "an empty text is a context of its own";

        // A key that differs from the text key in any other field is another key.
        const utils::PrimitiveFields others[] = {
            {"eventContext", 1, 0, 0.0f, false},
            {"eventContext", 0, 1, 0.0f, false},
            {"eventContext", 0, 0, 1.0f, false},
            {"eventContext", 0, 0, 0.0f, true},
        };
        // With the text key gone, only keys that differ from it in one other field remain, and
        // none of them is read, so the default comes back.
        data.remove(contextKey());
        for (const utils::PrimitiveFields& fields : others) {
            data.put(utils::Dynamic::Primitive(fields), utils::Dynamic::Primitive::ofString("SURFACE_MASK"));
        }
        EXPECT_EQ(eventContext(effect), EventContext::Companion::DEFAULT());

        // A non-primitive value under the exact key makes the read throw instead of falling back
        // to the default.
        data.put(contextKey(), utils::Dynamic::Map());
        try {
            eventContext(effect);
            ADD_FAILURE() << "a map is no context";
        } catch (const utils::IllegalStateException& e) {
            EXPECT_STREQ(e.what(), "Can't cast to Primitive.");
        }
    });
}

TEST_F(EventContexts, TheContextLivesWhileTheHostRunsAndIsGoneInANewRun)
{
    auto& fx = applyEffect();
    inCommand(fx, [](framework::effect::PFEffect& effect) { eventContext(effect, surfaceMask); });
    // Saving flattens the sequence data and sets the instance up again from the flat form.
    reopenInNewRun("EventContextReopened.ChildRun");
    // Inside the same run, reopening leaves the context written before it in place; the child run
    // checks the reopened project.
    inCommand(fx, [](framework::effect::PFEffect& effect) { EXPECT_EQ(eventContext(effect), surfaceMask); });
}

class EventContextReopened : public components_test::ComponentsHost {};

// Runs only as the child of the test above.
TEST_F(EventContextReopened, ChildRun)
{
    // openSavedProject gives false unless a saved project was handed over, so a direct run of this
    // test skips.
    if (!openSavedProject()) {
        GTEST_SKIP() << "runs in the child process of the reopening test";
    }
    // This is the first effect on the first layer of the reopened composition, and after the
    // reopen it reads the default again.
    inCommand(*comp->layers.at(0)->effects.at(0), [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(eventContext(effect), EventContext::Companion::DEFAULT());
    });
}

} // namespace
