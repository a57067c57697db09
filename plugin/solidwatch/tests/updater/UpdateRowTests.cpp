// The update row against the core's real checker and a local TLS update service.
#include "UpdaterHost.h"

#include "corvane/wn_updates.h"
#include "framework/AegpGlobals.h"
#include "utils/Dynamic.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace updater_test;
using utils::Dynamic;

// Keys in the stored Dynamic maps are string primitives.
Dynamic::Primitive textKey(const char* name)
{
    return Dynamic::Primitive::ofString(name);
}

// The keys of a map in their order.
std::vector<std::string> keysOf(const Dynamic::Map& map)
{
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first.toPrimitive().string());
    }
    return keys;
}

void expectText(const Dynamic::Map& map, const char* name, const std::string& text)
{
    // Dereferences the lookup, so the key must be present.
    const Dynamic::Primitive value = map.get(textKey(name))->toPrimitive();
    // Compares against a string primitive, so a number or a map under the key fails.
    EXPECT_TRUE(value == Dynamic::Primitive::ofString(text)) << name << " carries its text only: " << value.toString();
}

void expectInteger(const Dynamic::Map& map, const char* name, std::int32_t number)
{
    const Dynamic::Primitive value = map.get(textKey(name))->toPrimitive();
    EXPECT_TRUE(value == Dynamic::Primitive::ofInt(number)) << name << " carries its number only: " << value.toString();
}

class UpdateRow : public UpdaterHost {};

TEST_F(UpdateRow, AnOfferIsStoredAndShownByTheFirstInstanceThatPollsAndKeptThere)
{
    if (!inOwnProcess()) {
        return;
    }
    // Serves the offer over TLS with a local identity, and points the core's checker at it.
    updates_test::TestServer server(localIdentity(), offer("<h3>New</h3>"));
    updates_test::useServiceAddress("127.0.0.1:" + std::to_string(server.port()));
    hostsim::EffectInstance& first = applyEffect();
    hostsim::EffectInstance& second = addInstance();

    // The first poll starts the core's request, which cannot have answered yet.
    ASSERT_EQ(updateUI(first), PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_TRUE(rowHidden(first));
    const Dynamic::Map before = resetable(first).get(textKey("Updater"))->toMap();
    EXPECT_TRUE(before.isEmpty()) << before.toString();

    pollUntilShown(first);
    const Dynamic::Map answer = resetable(first).get(textKey("Updater"))->toMap().get(textKey("response"))->toMap();
    // The stored answer keeps these keys in this order.
    EXPECT_EQ(keysOf(answer),
              (std::vector<std::string>{"pluginName", "version", "descriptionUrl", "downloadUrl", "message"}));
    expectText(answer, "pluginName", "SolidWatch");
    const Dynamic::Map version = answer.get(textKey("version"))->toMap();
    EXPECT_EQ(keysOf(version), (std::vector<std::string>{"major", "minor", "patch"}));
    expectInteger(version, "major", 2023);
    expectInteger(version, "minor", 4);
    expectInteger(version, "patch", 0);
    expectText(answer, "descriptionUrl", "https://d/notes");
    expectText(answer, "downloadUrl", "https://d/get");
    expectText(answer, "message", "<h3>New</h3>");

    // The core has nothing new, yet the stored answer keeps the row; the other instance got nothing.
    for (int poll = 0; poll < 3; ++poll) {
        ASSERT_EQ(updateUI(first), PF_Err_NONE);
        ASSERT_EQ(updateUI(second), PF_Err_NONE);
    }
    EXPECT_FALSE(rowHidden(first));
    EXPECT_TRUE(rowHidden(second));
    EXPECT_EQ(resetable(second).get(textKey("Updater"))->toMap().get(textKey("response")), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1u) << "one request per plug-in name and period";
}

TEST_F(UpdateRow, TheCheckerIsTheCoresOneForTheHostPlatformAndTheHostVersion)
{
    if (!inOwnProcess()) {
        return;
    }
    // The checker is keyed by platform and the full host version; a different patch number gives a
    // different instance.
    framework::setAeVersion(framework::AEVersion{24, 1, 3, true});
    EXPECT_EQ(Updater::get().getUpdater().handle(), wn_UpdatesChecker_instance(2, wn_Version{24, 1, 3}));
    EXPECT_NE(Updater::get().getUpdater().handle(), wn_UpdatesChecker_instance(2, wn_Version{24, 1, 0}));
    framework::setAeVersion(std::nullopt);
    // With no host version set, asking for the checker throws.
    EXPECT_THROW(Updater::get().getUpdater(), utils::Exception) << "no host version before start-up";
}

TEST_F(UpdateRow, StoredAnswersReadBackAndNullHidesTheRow)
{
    if (!inOwnProcess()) {
        return;
    }
    hostsim::EffectInstance& fx = applyEffect();
    // Quotes and a newline in the notes must survive the round trip through the stored data.
    store(fx, offered("notes \"quoted\"\n"));
    ASSERT_EQ(updateUI(fx), PF_Err_NONE) << host.lastReturnMessage();
    EXPECT_FALSE(rowHidden(fx));
    inCommand(fx, [](framework::effect::PFEffect& effect) {
        EXPECT_EQ(Updater::get().checkForUpdates(effect), offered("notes \"quoted\"\n"));
    });

    // Storing nothing hides the row; the key remains, holding null.
    store(fx, std::nullopt);
    ASSERT_EQ(updateUI(fx), PF_Err_NONE);
    EXPECT_TRUE(rowHidden(fx));
    const Dynamic::Map updater = resetable(fx).get(textKey("Updater"))->toMap();
    EXPECT_TRUE(updater.containsKey(textKey("response"))) << "the key stays, holding null";
    EXPECT_EQ(updater.get(textKey("response")), std::nullopt);
}

TEST_F(UpdateRow, StoredDataOfTheWrongShapeFailsEveryPollAndIsReported)
{
    if (!inOwnProcess()) {
        return;
    }
    struct Case {
        const char* what;
        // Writes through the given map into the effect's stored data, which the next poll reads.
        std::function<void(const Dynamic::Map& resetable)> damage;
        // An empty failure text always matches with find, so only the presence of some report is
        // checked for it.
        std::string failure; // the text the command reports, when the failure has one
    };
    const std::vector<Case> cases = {
        {"an answer without \"message\"",
         [](const Dynamic::Map& r) {
             r.get(textKey("Updater"))->toMap().get(textKey("response"))->toMap().remove(textKey("message"));
         },
         ""},
        {"a text in place of \"version\"",
         [](const Dynamic::Map& r) {
             r.get(textKey("Updater"))
                 ->toMap()
                 .get(textKey("response"))
                 ->toMap()
                 .put(textKey("version"), textKey("2023"));
         },
         "Can't cast to Map."},
        {"a text in place of the \"Updater\" map",
         [](const Dynamic::Map& r) { r.put(textKey("Updater"), textKey("x")); }, "Can't cast to Map."},
    };
    for (const Case& c : cases) {
        hostsim::EffectInstance& fx = addEffectWithAnswer();
        inCommand(fx, [&c](framework::effect::PFEffect& effect) { c.damage(effect.resetableExtra()); });
        // Two polls show that the failure repeats rather than clearing itself after the first
        // report.
        for (int poll = 0; poll < 2; ++poll) {
            updateUI(fx);
            EXPECT_NE(host.lastReturnMessage(), "") << c.what << ": the failure is reported";
            EXPECT_NE(host.lastReturnMessage().find(c.failure), std::string::npos)
                << c.what << ": " << host.lastReturnMessage();
        }
    }
}

} // namespace
