// The suite broker and the call log: what they record and the failures they inject.
#include "hostsim/Host.h"

#include "../src/SuiteCommon.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using hostsim::Host;
using Event = hostsim::SuiteBroker::Event;

// This returns the table or null, and writes the broker's code through err only when err is given.
const void* acquire(Host& host, const char* name, A_long version, SPErr* err = nullptr)
{
    const void* suite = nullptr;
    const SPErr code = host.basicSuite()->AcquireSuite(name, version, &suite);
    if (err)
        *err = code;
    return suite;
}

// Each row is acquired and then released, so a correct broker leaves nothing outstanding in the
// ledger.
TEST(SuiteBroker, AnswersEveryRowOfTheSuiteTableAndNothingElse)
{
    Host host;
    const std::vector<std::pair<const char*, A_long>> rows = {{"PF Handle Suite", 2},
                                                              {"PF World Transform Suite", 1},
                                                              {"PF Fill Matte Suite", 2},
                                                              {"PF Iterate8 Suite", 1},
                                                              {"PF iterate16 Suite", 1},
                                                              {"PF iterateFloat Suite", 1},
                                                              {"PF Effect Custom UI Suite", 2},
                                                              {"DRAWBOT Draw Suite", 1},
                                                              {"DRAWBOT Supplier Suite", 1},
                                                              {"DRAWBOT Surface Suite", 2},
                                                              {"DRAWBOT Path Suite", 1},
                                                              {"PF Param Utils Suite", 3},
                                                              {"PF AE App Suite", 1},
                                                              {"PF Color Suite", 1},
                                                              {"PF AE Adv App Suite", 2},
                                                              {"PF World Suite", 2},
                                                              {"AEGP Item Suite", 14},
                                                              {"AEGP Comp Suite", 25},
                                                              {"AEGP Proj Suite", 9},
                                                              {"AEGP Effect Suite", 4},
                                                              {"AEGP Stream Suite", 10},
                                                              {"AEGP Dynamic Stream Suite", 5},
                                                              {"AEGP Memory Suite", 1},
                                                              {"AEGP Collection Suite", 2},
                                                              {"AEGP Layer Suite", 14},
                                                              {"AEGP Render Suite", 8},
                                                              {"AEGP Layer Render Options Suite", 2},
                                                              {"AEGP Keyframe Suite", 4},
                                                              {"AEGP Camera Suite", 2},
                                                              {"AEGP World Suite", 3},
                                                              {"AEGP Persistent Data Suite", 4},
                                                              {"AEGP Register Suite", 6},
                                                              {"AEGP Utility Suite", 13},
                                                              {"AEGP PF Interface Suite", 1},
                                                              {"AEGP Command Suite", 1},
                                                              {"PF Path Data Suite", 1},
                                                              {"PF Path Query Suite", 1},
                                                              {"AEGP Mask Suite", 1}};
    for (auto [name, version] : rows) {
        SPErr err = -1;
        EXPECT_NE(acquire(host, name, version, &err), nullptr) << name;
        EXPECT_EQ(err, kSPNoError) << name;
        EXPECT_EQ(host.basicSuite()->ReleaseSuite(name, version), kSPNoError) << name;
    }
    const std::vector<std::pair<const char*, A_long>> wrong = {
        {"AEGP Comp Suite", 11}, {"PF AE App Suite", 6}, {"PF Iterate16 Suite", 1}, {"No Such Suite", 1}};
    for (auto [name, version] : wrong) {
        SPErr err = 0;
        EXPECT_EQ(acquire(host, name, version, &err), nullptr) << name;
        EXPECT_EQ(err, 1394689636) << name;
    }
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(SuiteBroker, RecordsAcquiresAndReleasesInOrder)
{
    Host host;
    acquire(host, "AEGP Comp Suite", 25);
    acquire(host, "PF Handle Suite", 2);
    host.basicSuite()->ReleaseSuite("PF Handle Suite", 2);
    host.basicSuite()->ReleaseSuite("AEGP Comp Suite", 25);
    // Events keep call order, with true for an acquire and false for a release, along with the
    // name and version.
    EXPECT_EQ(host.broker().events(),
              (std::vector<Event>{{true, "AEGP Comp Suite", 25},
                                  {true, "PF Handle Suite", 2},
                                  {false, "PF Handle Suite", 2},
                                  {false, "AEGP Comp Suite", 25}}));
    // Both acquires are already balanced, so this extra release is refused and recorded as one
    // ledger fault.
    EXPECT_EQ(host.basicSuite()->ReleaseSuite("PF Handle Suite", 2), kSPSuiteAlreadyReleasedError)
        << "a release without an acquire is refused";
    EXPECT_EQ(host.ledger().faults().size(), 1u);
}

TEST(SuiteBroker, InjectsCodesNullTablesAndMissingEntries)
{
    Host host;
    // An injected acquire failure is consumed by the next request for that name.
    host.broker().failAcquire("AEGP Layer Suite", -148);
    SPErr err = 0;
    EXPECT_EQ(acquire(host, "AEGP Layer Suite", 14, &err), nullptr);
    EXPECT_EQ(err, -148);
    EXPECT_NE(acquire(host, "AEGP Layer Suite", 14, &err), nullptr) << "the failure was for one request only";
    host.basicSuite()->ReleaseSuite("AEGP Layer Suite", 14);

    // A null table still reports success, and nothing is recorded as handed out, so no release is
    // owed.
    host.broker().nullSuite("PF Handle Suite");
    EXPECT_EQ(acquire(host, "PF Handle Suite", 2, &err), nullptr);
    EXPECT_EQ(err, kSPNoError);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << "a null table is not handed out";

    // The injected release code is returned even though this release follows a real acquire.
    host.broker().failRelease("PF Handle Suite", kSPSuiteAlreadyReleasedError);
    acquire(host, "PF Handle Suite", 2);
    EXPECT_EQ(host.basicSuite()->ReleaseSuite("PF Handle Suite", 2), kSPSuiteAlreadyReleasedError);

    // This clears the AcquireSuite entry in the basic suite, so callers see a null function
    // pointer.
    host.broker().blankAcquireEntry();
    EXPECT_EQ(host.basicSuite()->AcquireSuite, nullptr);
}

TEST(SuiteBroker, AHeldAcquisitionLetsASecondThreadRace)
{
    Host host;
    // The next acquire parks inside the broker, and waitUntilHeld makes sure the first thread is
    // parked before the second one starts.
    host.broker().holdNextAcquire();
    auto first = std::async(std::launch::async, [&] { return acquire(host, "AEGP Item Suite", 14); });
    host.broker().waitUntilHeld();
    auto second = std::async(std::launch::async, [&] { return acquire(host, "AEGP Item Suite", 14); });
    EXPECT_NE(second.get(), nullptr) << "the second thread is not blocked by the held first one";
    host.broker().releaseHold();
    // Both acquires are counted, including the one that was held.
    EXPECT_EQ(first.get(), &host.suites().item);
    EXPECT_EQ(host.broker().acquireCount("AEGP Item Suite"), 2);
}

TEST(CallLog, RecordsArgumentsAndInjectsOnTheNthCall)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 1920, 1080, {1, 24});
    auto item = reinterpret_cast<AEGP_ItemH>(comp.item);
    // The third argument picks the call: only the second call to AEGP_GetItemID fails. All three
    // calls are still counted.
    host.log().failOn("AEGP_GetItemID", A_Err_PARAMETER, 2);
    A_long id = 0;
    EXPECT_EQ(host.suites().item.AEGP_GetItemID(item, &id), A_Err_NONE);
    EXPECT_EQ(host.suites().item.AEGP_GetItemID(item, &id), A_Err_PARAMETER);
    EXPECT_EQ(host.suites().item.AEGP_GetItemID(item, &id), A_Err_NONE);
    EXPECT_EQ(host.log().count("AEGP_GetItemID"), 3);

    A_Time now{0, 1};
    host.log().clear();
    EXPECT_EQ(host.suites().item.AEGP_SetItemCurrentTime(item, &now), A_Err_NONE);
    ASSERT_EQ(host.log().calls().size(), 1u);
    // The time argument is logged as value/scale.
    EXPECT_EQ(host.log().calls()[0].args[1], "0/1");

    host.log().nullOutOn("AEGP_GetCompFromItem");
    // compH starts non-null so the test can see that the injection wrote null into it.
    AEGP_CompH compH = reinterpret_cast<AEGP_CompH>(1);
    EXPECT_EQ(host.suites().comp.AEGP_GetCompFromItem(item, &compH), A_Err_NONE);
    EXPECT_EQ(compH, nullptr) << "success, but no handle";
}

TEST(CallLog, InjectionsApplyWhileCallsAreNotKept)
{
    Host host;
    // With calls not kept, the log stores no call records, yet its injections still fire.
    host.log().keepCalls(false);
    host.log().failOn("AEGP_EndUndoGroup", A_Err_GENERIC);
    EXPECT_EQ(host.suites().utility.AEGP_EndUndoGroup(), A_Err_GENERIC);
    EXPECT_TRUE(host.log().calls().empty());
}

TEST(CallLog, UnimplementedFunctionsFailLoudlyAndAreListed)
{
    Host host;
    struct {
        PF_Err (*compose)(A_long);
        void* (*lookUp)(A_long);
    } table{};
    // Each stub stands in for a missing entry and fails: non-zero for an error return, null for a
    // pointer. It also lists its name in call order.
    HOSTSIM_STUB(table, compose);
    HOSTSIM_STUB(table, lookUp);
    EXPECT_NE(table.compose(1), PF_Err_NONE);
    EXPECT_EQ(table.lookUp(1), nullptr);
    // This entry is implemented, so calling it adds nothing to the unimplemented list.
    host.suites().handle.host_get_handle_size(nullptr);
    EXPECT_EQ(host.log().unimplemented(), (std::vector<std::string>{"compose", "lookUp"}));
}

} // namespace
