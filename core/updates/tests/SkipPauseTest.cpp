// The skip and remind-later choices as stored in the plug-in's settings file.
#include "wn/detail/SkipPause.h"

#include "updates_testing/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace std::chrono;
using wn::UpdatesChecker;
using wn::Version;
using Platform = wn::UpdatesChecker::Platform;

// The host version that every fixture helper passes; the two keys below embed it, so changing one
// means changing the keys.
const Version AE_23{23, 5, 0};
const std::string SKIPPED_KEY = "AfterEffects-23.5.0-skipped-update-versions";
const std::string PAUSED_KEY = "AfterEffects-23.5.0-paused-update-versions";

// Whole second t and half a second after it.
const system_clock::time_point T{seconds(1700000000)};
// Half a second past T shows that a pause end counts from the whole second: pausing at
// 1700000000.5 stores 1700000000 + 86400 = 1700086400.
const system_clock::time_point T_AND_A_HALF = T + milliseconds(500);

// Each test gets a private home and a settings name of its own, so no test sees another's file.
class SkipPause : public ::testing::Test {
protected:
    void SetUp() override
    {
        updates_test::usePrivateHome();
        name = std::string("Plugin") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::string stored(const std::string& key) const
    {
        // The file is loaded afresh on each call, so it sees what the code under test wrote;
        // "(absent)" tells a missing key from an empty value.
        const wn::utils::SettingsMap values = wn::utils::loadSettings(name);
        const auto found = values.find(key);
        return found == values.end() ? "(absent)" : found->second;
    }

    void store(const std::string& key, const std::string& value) const
    {
        // Read, change and write keeps the other keys; an ASSERT here only leaves this helper, so
        // a failed save is reported while the test goes on.
        wn::utils::SettingsMap values = wn::utils::loadSettings(name);
        values[key] = value;
        ASSERT_TRUE(wn::utils::saveSettings(name, values));
    }

    // The default current version 1.3.0 is the one that stored entries are pruned against when a
    // choice is written.
    bool skip(const Version& version, const Version& current = {1, 3, 0}) const
    {
        return wn::detail::processSkipRequest(name, Platform::AfterEffects, AE_23, version, current);
    }

    bool pause(const Version& version, system_clock::time_point now, const Version& current = {1, 3, 0}) const
    {
        return wn::detail::processPauseRequest(name, Platform::AfterEffects, AE_23, version, current, now);
    }

    bool ignored(const Version& version, system_clock::time_point now, const Version& host = AE_23) const
    {
        return wn::detail::shouldIgnoreUpdate(name, version, Platform::AfterEffects, host, now);
    }

    std::string name;
};

TEST(SkipPauseKeys, NamePlatformHostVersionAndList)
{
    EXPECT_EQ(wn::detail::skipPauseSettingKey(Platform::AfterEffects, AE_23, true), SKIPPED_KEY);
    EXPECT_EQ(wn::detail::skipPauseSettingKey(Platform::AfterEffects, AE_23, false), PAUSED_KEY);
    // An unset component is written as it stands, giving "13.0.-1" in the key.
    EXPECT_EQ(wn::detail::skipPauseSettingKey(Platform::Nuke, {13, 0, -1}, true),
              "Nuke-13.0.-1-skipped-update-versions");
}

TEST_F(SkipPause, SkipStoresOnceAndPrunesVersionsNotNewerThanTheCurrentOne)
{
    store("Other", "kept");
    ASSERT_TRUE(skip({1, 4, 0}));
    EXPECT_EQ(stored(SKIPPED_KEY), "1 1.4.0");
    // Already skipped: nothing is written, so a changed file stays as it is.
    store(SKIPPED_KEY, "2 1.4.0 9.9.9");
    ASSERT_TRUE(skip({1, 4, 0}));
    EXPECT_EQ(stored(SKIPPED_KEY), "2 1.4.0 9.9.9");

    // Trace: with current 1.3.0, 1.2.0 is not newer and is dropped, 1.4.0 stays and 2.1.0 is
    // appended, giving "2 1.4.0 2.1.0".
    store(SKIPPED_KEY, "2 1.2.0 1.4.0");
    ASSERT_TRUE(skip({2, 1, 0}));
    EXPECT_EQ(stored(SKIPPED_KEY), "2 1.4.0 2.1.0");
    // An older version is still appended, after the pruning.
    ASSERT_TRUE(skip({1, 1, 0}));
    EXPECT_EQ(stored(SKIPPED_KEY), "3 1.4.0 2.1.0 1.1.0");
    EXPECT_EQ(stored("Other"), "kept");
    // 1.1.0 is kept although it is not newer than 1.3.0, and reading honours it; a later skip
    // would prune it as it pruned 1.2.0.
    EXPECT_TRUE(ignored({1, 1, 0}, T));
}

TEST_F(SkipPause, PauseLastsUntilTheWholeSecondADayLater)
{
    // A pause is stored as count, version and end in whole seconds; the version is ignored while
    // now is before the end, so the last millisecond counts and the end itself does not.
    ASSERT_TRUE(pause({1, 4, 0}, T_AND_A_HALF));
    EXPECT_EQ(stored(PAUSED_KEY), "1 1.4.0 1700086400");
    EXPECT_TRUE(ignored({1, 4, 0}, T_AND_A_HALF));
    EXPECT_TRUE(ignored({1, 4, 0}, T + seconds(86399) + milliseconds(999)));
    EXPECT_FALSE(ignored({1, 4, 0}, T + seconds(86400)));
    EXPECT_FALSE(ignored({1, 5, 0}, T));
    // Reading leaves expired pauses stored.
    EXPECT_EQ(stored(PAUSED_KEY), "1 1.4.0 1700086400");
}

TEST_F(SkipPause, PausingAgainMovesTheEndAndDropsExpiredAndOutdatedEntries)
{
    // 1.4.0 has an end that will be moved, 1.5.0 has already expired at T, and 1.2.0 has a far end
    // but is not newer than the current 1.3.0.
    store(PAUSED_KEY, "3 1.4.0 1700000100 1.5.0 1699999999 1.2.0 1800000000");
    ASSERT_TRUE(pause({1, 4, 0}, T));
    // 1.5.0 ended a second ago, 1.2.0 is not newer than 1.3.0.
    EXPECT_EQ(stored(PAUSED_KEY), "1 1.4.0 1700086400");
    ASSERT_TRUE(pause({1, 6, 0}, T + seconds(10)));
    // A new version is appended after the kept ones, with its end at T + 10 + 86400 = 1700086410.
    EXPECT_EQ(stored(PAUSED_KEY), "2 1.4.0 1700086400 1.6.0 1700086410");
    // The just-paused version goes too when it is not newer; the pause is still written.
    ASSERT_TRUE(pause({1, 3, 0}, T + seconds(20)));
    EXPECT_EQ(stored(PAUSED_KEY), "2 1.4.0 1700086400 1.6.0 1700086410");
}

TEST_F(SkipPause, ChoicesBelongToOneHostVersion)
{
    // The keys carry the host version, so host 24.0.0 sees neither the skip nor the pause.
    ASSERT_TRUE(skip({1, 4, 0}));
    ASSERT_TRUE(pause({1, 5, 0}, T));
    EXPECT_TRUE(ignored({1, 4, 0}, T));
    EXPECT_TRUE(ignored({1, 5, 0}, T));
    EXPECT_FALSE(ignored({1, 4, 0}, T, {24, 0, 0}));
    EXPECT_FALSE(ignored({1, 5, 0}, T, {24, 0, 0}));
}

TEST_F(SkipPause, MalformedStoredValuesReadWithoutFailing)
{
    store(SKIPPED_KEY, "a");
    // A count that cannot be read gives an empty list, so nothing is ignored.
    EXPECT_TRUE(wn::detail::loadSkippedVersions(Platform::AfterEffects, AE_23, wn::utils::loadSettings(name)).empty());
    EXPECT_FALSE(ignored({1, 4, 0}, T));
    // A count larger than the entries still yields 1.4.0, which is then ignored.
    store(SKIPPED_KEY, "3 1.4.0");
    EXPECT_TRUE(ignored({1, 4, 0}, T));
    ASSERT_TRUE(skip({2, 0, 0}));
    // The unreadable entry (-1.-1.-1) is pruned as not newer than the current version.
    EXPECT_EQ(stored(SKIPPED_KEY), "2 1.4.0 2.0.0");
}

TEST_F(SkipPause, NamesThatAreNoPlainFileNameAreRefused)
{
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../escape", "a/b", "a\\b", std::string("a\0b", 3)}) {
        EXPECT_FALSE(wn::detail::processSkipRequest(bad, Platform::AfterEffects, AE_23, {1, 4, 0}, {1, 3, 0}));
        EXPECT_FALSE(wn::detail::processPauseRequest(bad, Platform::AfterEffects, AE_23, {1, 4, 0}, {1, 3, 0}, T));
        EXPECT_FALSE(wn::detail::shouldIgnoreUpdate(bad, {1, 4, 0}, Platform::AfterEffects, AE_23, T));
    }
    // The refused "../escape" must have left no escape.ini in the .corvane folder.
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / ".config" / ".corvane" / "escape.ini"));
}

struct ListText {
    const char* text;
    std::vector<wn::utils::VersionAndTime> entries;
};

TEST(SerializeContainer, ListsRoundTripAndMalformedTextsReadAsFarAsTheyGo)
{
    std::ostringstream versions;
    // A list writes its count and then each element, separated by single spaces; an empty list
    // writes just "0".
    wn::utils::serializeContainer(versions, std::vector<Version>{{1, 4, 0}, {2, 1, 0}});
    EXPECT_EQ(versions.str(), "2 1.4.0 2.1.0");
    std::ostringstream none;
    wn::utils::serializeContainer(none, std::vector<Version>{});
    EXPECT_EQ(none.str(), "0");

    // Blanks and newlines both separate and negatives read; a count of 0 reads nothing; an entry
    // that fails is kept with what was read, missing parts as -1 or 0, and reading stops there, as
    // "3 1.4.0 5" and "2 1.x.0 5 ..." show.
    const std::vector<ListText> cases{
        {"1 1.4.0 1700086400", {{{1, 4, 0}, 1700086400}}},
        {"  2 1.4.0 5\n-1.2.3 -7", {{{1, 4, 0}, 5}, {{-1, 2, 3}, -7}}},
        {"x", {}},
        {"", {}},
        {"0 1.4.0 5", {}},
        {"3 1.4.0 5", {{{1, 4, 0}, 5}, {{-1, -1, -1}, 0}}},
        {"1 1.4", {{{1, 4, -1}, 0}}},
        {"2 1.x.0 5 1.5.0 6", {{{1, 0, -1}, 0}}},
    };
    for (const ListText& c : cases) {
        std::istringstream in(c.text);
        // Filled beforehand, so each case also shows that reading replaces the contents rather
        // than appending.
        std::vector<wn::utils::VersionAndTime> read{{{9, 9, 9}, 9}};
        wn::utils::deserializeContainer(in, read);
        ASSERT_EQ(read.size(), c.entries.size()) << c.text;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_TRUE(read[i].first == c.entries[i].first) << c.text << " entry " << i;
            EXPECT_EQ(read[i].second, c.entries[i].second) << c.text << " entry " << i;
        }
        std::ostringstream out;
        wn::utils::serializeContainer(out, read);
        // Only the well-formed text must come back unchanged; the others are written without a
        // check on the output.
        if (std::string(c.text) == "1 1.4.0 1700086400") {
            EXPECT_EQ(out.str(), c.text);
        }
    }
}

} // namespace
