// A simulated host and one command lifetime; every test ends with the host's ledger at zero.
#pragma once

#include "hostsim/Host.h"
#include "utils/Lifetime.h"

#include <gtest/gtest.h>

#include <optional>

namespace aetest {

class HostFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (!lifetime.lifetime().isTerminated()) {
            lifetime.terminate();
        }
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    const SPBasicSuite& basic() { return *host.basicSuite(); }

    hostsim::Host host;
    utils::LifetimeDefinition lifetime;
};

} // namespace aetest
