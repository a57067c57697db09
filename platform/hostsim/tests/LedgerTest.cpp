// The ledger of handed-out host objects.
#include "hostsim/Host.h"
#include "hostsim/Ledger.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The ledger counts each (kind, address) pair with multiplicity. report lists the kinds in sorted
// order with their counts and gives an empty string once nothing is out.
TEST(Ledger, CountsByKindAndReportsWhatIsStillOut)
{
    hostsim::Ledger ledger;
    int a = 0, b = 0;
    ledger.add("stream", &a);
    ledger.add("stream", &a); // the same host object may be out twice
    ledger.add("collection", &b);
    EXPECT_EQ(ledger.outstanding(), 3u);
    EXPECT_EQ(ledger.report(), "collection: 1\nstream: 2\n");
    EXPECT_TRUE(ledger.remove("stream", &a));
    // Only one of the two entries is gone, so the object is still held.
    EXPECT_TRUE(ledger.holds("stream", &a));
    EXPECT_TRUE(ledger.remove("stream", &a));
    // Removing more than was added, or removing under the wrong kind, returns false and records
    // one fault each; that makes two faults.
    EXPECT_FALSE(ledger.remove("stream", &a));
    EXPECT_FALSE(ledger.remove("collection", &a)) << "the kind must match";
    EXPECT_EQ(ledger.faults().size(), 2u);
    EXPECT_TRUE(ledger.remove("collection", &b));
    EXPECT_EQ(ledger.outstanding(), 0u);
    EXPECT_EQ(ledger.report(), "");
}

TEST(Ledger, IsSafeAcrossThreads)
{
    hostsim::Ledger ledger;
    std::vector<int> objects(4000);
    std::vector<std::thread> threads;
    // Each thread adds and removes its own 1000 distinct addresses, so any lost update under
    // contention would leave a count or a fault behind.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t * 1000; i < (t + 1) * 1000; ++i) {
                ledger.add("handle", &objects[i]);
                ledger.remove("handle", &objects[i]);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ledger.outstanding(), 0u);
    EXPECT_TRUE(ledger.faults().empty());
}

TEST(Suites, ABlankedSlotIsSeenByThePlugIn)
{
    hostsim::Host host;
    // A slot set to null in host.suites() shows as null in the suite AcquireSuite hands out, while
    // the other slots keep their functions.
    host.suites().layer.AEGP_ConvertLayerToCompTime = nullptr;
    const void* suite = nullptr;
    ASSERT_EQ(host.basicSuite()->AcquireSuite("AEGP Layer Suite", 14, &suite), kSPNoError);
    EXPECT_EQ(static_cast<const AEGP_LayerSuite8*>(suite)->AEGP_ConvertLayerToCompTime, nullptr);
    EXPECT_NE(static_cast<const AEGP_LayerSuite8*>(suite)->AEGP_GetLayerID, nullptr);
    host.basicSuite()->ReleaseSuite("AEGP Layer Suite", 14);
}

} // namespace
