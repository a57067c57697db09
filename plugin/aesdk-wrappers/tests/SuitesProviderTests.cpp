/*
 * Tests ae::SuitesProvider against the simulated host's suite broker, which logs every acquire and
 * release with the suite's name and version. A provider acquires a suite only on the first read of
 * its accessor and keeps the pointer for later reads. It defers the release on the lifetime it was
 * given, so terminating that lifetime gives the suites back newest first. The tests also cover
 * refused acquires, which register nothing and are retried, a null suite table, a failing release,
 * a read after termination, and concurrent reads.
 */
#include "ae/HostErrors.h"
#include "ae/Suites.h"
#include "ae/SuitesProvider.h"

#include "HostFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace {

using Event = hostsim::SuiteBroker::Event;
using testing::ElementsAre;

class SuitesProviderTest : public aetest::HostFixture {};

TEST_F(SuitesProviderTest, UnreadProviderMakesNoHostCall)
{
    {
        // The provider is built and destroyed without any accessor read, so neither that nor the
        // lifetime's end may reach the broker.
        ae::SuitesProvider suites(basic(), lifetime.lifetime());
    }
    lifetime.terminate();
    EXPECT_TRUE(host.broker().events().empty());
}

TEST_F(SuitesProviderTest, TwoReadsMakeOneAcquireAndTerminationOneRelease)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    // A second read yields the same address as the first, and that address is the host's own comp
    // suite table.
    const AEGP_CompSuite11* first = &suites.aegpCompSuite11();
    EXPECT_EQ(&suites.aegpCompSuite11(), first);
    EXPECT_EQ(first, &host.suites().comp);
    lifetime.terminate();
    // Exactly one acquire of version 25, and its release comes only at termination.
    EXPECT_THAT(host.broker().events(),
                ElementsAre(Event{true, "AEGP Comp Suite", 25}, Event{false, "AEGP Comp Suite", 25}));
}

TEST_F(SuitesProviderTest, SuitesAreReleasedNewestFirst)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    suites.pfHandleSuite1();
    suites.aegpCompSuite11();
    suites.pfAppSuite6();
    // Clearing the log drops the three acquires, so only the releases are compared; they run in
    // reverse read order: App, Comp, Handle.
    host.broker().clearEvents();
    lifetime.terminate();
    EXPECT_THAT(host.broker().events(),
                ElementsAre(Event{false, "PF AE App Suite", 1}, Event{false, "AEGP Comp Suite", 25},
                            Event{false, "PF Handle Suite", 2}));
}

// Every accessor asks for the row of its record type, name and version exactly as the table says,
// and the host answers every one of them.
TEST_F(SuitesProviderTest, EveryAccessorAcquiresItsRow)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    std::vector<Event> expected;
    // Looks up the table row for the accessor's decayed return type and records the acquire that
    // row prescribes. ASSERT_NE returns only from the lambda, so a missing row fails the test
    // while the reads go on.
    const auto expect = [&](const auto& suite) {
        const ae::SuiteEntry* entry = ae::suites().find<std::decay_t<decltype(suite)>>();
        ASSERT_NE(entry, nullptr);
        expected.push_back(Event{true, entry->name, entry->version});
    };
// AE_PROVIDED_SUITES expands AE_READ once per provided accessor in table order, so the expected
// events follow that order.
#define AE_READ(accessor, Suite) expect(suites.accessor());
    AE_PROVIDED_SUITES(AE_READ)
#undef AE_READ
    EXPECT_EQ(host.broker().events(), expected);
    // The table holds 38 rows, but 35 accessors are read. The spot checks pin rows 4, 9 and 16,
    // and show that a row's name need not match its record type's name.
    EXPECT_EQ(expected.size(), 35u);
    EXPECT_EQ(expected[4], (Event{true, "PF iterate16 Suite", 1}));
    EXPECT_EQ(expected[9], (Event{true, "DRAWBOT Surface Suite", 2}));
    EXPECT_EQ(expected[16], (Event{true, "AEGP Item Suite", 14}));
    EXPECT_EQ(ae::suites().order().size(), 38u);
    EXPECT_EQ(ae::suites().find<PF_MaskSuite1>()->name, "AEGP Mask Suite");
}

TEST_F(SuitesProviderTest, RefusedAcquireRegistersNothingAndIsRetried)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    // The first refusal and the second one (-148) both throw AfterEffectsSPException, and the
    // third read succeeds. The counts of 3 acquires and 1 release show that a failed acquire
    // defers no release.
    host.broker().failAcquire("AEGP Layer Suite", kSPSuiteNotFoundError);
    try {
        suites.aegpLayerSuite8();
        FAIL() << "no exception";
    } catch (const ae::AfterEffectsSPException& e) {
        EXPECT_STREQ(e.what(), "1394689636: PICA suite access error");
    }
    host.broker().failAcquire("AEGP Layer Suite", -148);
    EXPECT_THROW(suites.aegpLayerSuite8(), ae::AfterEffectsSPException);
    EXPECT_EQ(&suites.aegpLayerSuite8(), &host.suites().layer);
    lifetime.terminate();
    EXPECT_EQ(host.broker().acquireCount("AEGP Layer Suite"), 3);
    EXPECT_EQ(host.broker().releaseCount("AEGP Layer Suite"), 1);
}

TEST_F(SuitesProviderTest, MissingTableOrMissingAcquireEntryIsANullReference)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    // A null suite table, and later a blank acquire entry, both raise NullReferenceException.
    // After the log is cleared, neither the second failure nor termination adds an event.
    host.broker().nullSuite("PF World Suite");
    EXPECT_THROW(suites.pfWorldSuite2(), utils::NullReferenceException);
    host.broker().blankAcquireEntry();
    host.broker().clearEvents();
    EXPECT_THROW(suites.pfWorldSuite2(), utils::NullReferenceException);
    lifetime.terminate();
    EXPECT_TRUE(host.broker().events().empty());
}

TEST_F(SuitesProviderTest, FailedReleaseLeavesTheTermination)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    suites.pfWorldSuite2();
    host.broker().failRelease("PF World Suite", kSPBadParameterError);
    // A release error during termination propagates out of terminate().
    EXPECT_THROW(lifetime.terminate(), ae::AfterEffectsSPException);
    // The host still counts the suite as out; give it back so the ledger closes.
    host.broker().release("PF World Suite", 2);
}

TEST_F(SuitesProviderTest, FirstReadOnEndedLifetimeAcquiresFailsAndGivesTheSuiteBackAtOnce)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    // The first read comes after termination: the accessor still acquires, cannot defer the
    // release on the ended lifetime, gives the suite back at once and throws LifetimeException.
    lifetime.terminate();
    try {
        suites.aegpItemSuite9();
        FAIL() << "no exception";
    } catch (const utils::LifetimeException& e) {
        EXPECT_STREQ(e.what(), "Can't defer on terminated lifetime.");
    }
    EXPECT_THAT(host.broker().events(),
                ElementsAre(Event{true, "AEGP Item Suite", 14}, Event{false, "AEGP Item Suite", 14}));
}

TEST_F(SuitesProviderTest, TwoProvidersOnOneLifetimeAcquireSeparately)
{
    // Each provider caches its own suites, so two providers on one lifetime each acquire once and
    // each release once.
    ae::SuitesProvider first(basic(), lifetime.lifetime());
    ae::SuitesProvider second(basic(), lifetime.lifetime());
    first.pfHandleSuite1();
    second.pfHandleSuite1();
    lifetime.terminate();
    EXPECT_EQ(host.broker().acquireCount("PF Handle Suite"), 2);
    EXPECT_EQ(host.broker().releaseCount("PF Handle Suite"), 2);
}

TEST_F(SuitesProviderTest, TwoThreadsReadingOneAccessorMakeOneAcquire)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    // The broker blocks the next acquire, holding the first reader inside AcquireSuite; the second
    // reader is started only after waitUntilHeld confirms that.
    host.broker().holdNextAcquire();
    const PF_WorldSuite2* seen[2] = {};
    std::thread firstReader([&] { seen[0] = &suites.pfWorldSuite2(); });
    host.broker().waitUntilHeld();
    std::latch secondStarted(1);
    std::thread secondReader([&] {
        secondStarted.count_down();
        seen[1] = &suites.pfWorldSuite2();
    });
    // The second reader goes for the holder's lock while the first is inside AcquireSuite.
    secondStarted.wait();
    // Ending the hold lets the first acquire finish. The same pointer for both readers and a
    // single acquire show that the second reader used the first one's result.
    host.broker().releaseHold();
    firstReader.join();
    secondReader.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(host.broker().acquireCount("PF World Suite"), 1);
}

TEST_F(SuitesProviderTest, DifferentAccessorsBuildOnSeveralThreadsAtOnce)
{
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    std::vector<std::thread> readers;
    // Four different accessors are read at once; four acquires plus four releases at termination
    // make the eight events.
    readers.emplace_back([&] { suites.aegpLayerSuite8(); });
    readers.emplace_back([&] { suites.aegpCompSuite11(); });
    readers.emplace_back([&] { suites.aegpItemSuite9(); });
    readers.emplace_back([&] { suites.pfHandleSuite1(); });
    for (auto& reader : readers) {
        reader.join();
    }
    lifetime.terminate();
    EXPECT_EQ(host.broker().events().size(), 8u);
}

} // namespace
