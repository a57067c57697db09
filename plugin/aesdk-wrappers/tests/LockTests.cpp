/*
 * Tests the lock helper, which locks an AEGP memory handle, runs a block on the locked bytes and
 * unlocks the handle, and also tests readUtf16Handle, which is built on it. The fixture keeps
 * every handle it makes and frees them all in TearDown before the base fixture checks the ledger.
 * The ledger's count of memory handle locks shows the unlock happened after a normal block, a
 * throwing block and a null lock address. A host with no unlock is refused before anything is
 * locked. A failing unlock replaces any failure the block raised.
 */
#include "ae/HostErrors.h"
#include "ae/aegp/Lock.h"

#include "HostFixture.h"

namespace {

class LockTest : public aetest::HostFixture {
protected:
    void TearDown() override
    {
        // Handles are freed before HostFixture::TearDown, which expects nothing left outstanding
        // in the ledger.
        for (AEGP_MemHandle handle : handles) {
            memory().AEGP_FreeMemHandle(handle);
        }
        HostFixture::TearDown();
    }
    const AEGP_MemorySuite1& memory() { return host.suites().memory; }
    // emplace_back returns the new element, so the handle is kept for TearDown and also returned
    // to the test.
    AEGP_MemHandle text(const std::string& bytes) { return handles.emplace_back(host.newMemHandle(bytes)); }
    std::vector<AEGP_MemHandle> handles;
};

TEST_F(LockTest, ReadsUnderALockAndAlwaysUnlocks)
{
    const std::u16string name = u"N\u00e4me \U0001F600";
    const AEGP_MemHandle handle = text(
        std::string(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t)) + std::string(1, '\0'));
    EXPECT_EQ(ae::aegp::readUtf16Handle(memory(), handle), "N\u00e4me \U0001F600");
    EXPECT_EQ(host.ledger().outstanding("memory handle lock"), 0u);

    EXPECT_THROW(ae::aegp::lock<char>(memory(), handle, [](const char*) -> int { throw std::runtime_error("block"); }),
                 std::runtime_error);
    EXPECT_EQ(host.ledger().outstanding("memory handle lock"), 0u);

    // From here the host's lock gives a null address, so the block must not run and no lock may
    // stay outstanding.
    host.log().nullOutOn("AEGP_LockMemHandle");
    bool ran = false;
    EXPECT_THROW(ae::aegp::lock<char>(memory(), handle, [&](const char*) { ran = true; }),
                 utils::NullReferenceException);
    EXPECT_FALSE(ran);
    EXPECT_EQ(host.ledger().outstanding("memory handle lock"), 0u);
}

TEST_F(LockTest, AHostWithoutAnUnlockIsRefusedBeforeTheHandleIsLocked)
{
    const AEGP_MemHandle handle = text("abc");
    AEGP_MemorySuite1 withoutUnlock = memory();
    // With no unlock function the helper refuses up front, as the zero count of lock calls shows.
    withoutUnlock.AEGP_UnlockMemHandle = nullptr;
    bool ran = false;
    EXPECT_THROW(ae::aegp::lock<char>(withoutUnlock, handle, [&](const char*) { ran = true; }),
                 utils::NullReferenceException);
    EXPECT_FALSE(ran);
    EXPECT_EQ(host.log().count("AEGP_LockMemHandle"), 0) << "nothing was locked";
}

TEST_F(LockTest, AFailingUnlockReplacesTheBlocksFailure)
{
    const AEGP_MemHandle handle = text("abc");
    host.log().failOn("AEGP_UnlockMemHandle", A_Err_GENERIC);
    try {
        ae::aegp::lock<char>(memory(), handle, [](const char*) -> int { throw std::runtime_error("block"); });
        FAIL();
    } catch (const ae::AfterEffectsAEGPException& e) {
        EXPECT_EQ(e.code(), A_Err_GENERIC);
    }
    // The unlock failure is armed again, so that a block that returns normally also ends in the
    // unlock's exception.
    host.log().failOn("AEGP_UnlockMemHandle", A_Err_GENERIC);
    EXPECT_THROW(ae::aegp::lock<char>(memory(), handle, [](const char* bytes) { return std::string(bytes); }),
                 ae::AfterEffectsAEGPException);
    // The simulated host kept both locks, as a host whose unlock fails would; give them back.
    memory().AEGP_UnlockMemHandle(handle);
    // Each of the two failed unlocks left one lock in place, so two unlocks are needed before the
    // handle is read again.
    memory().AEGP_UnlockMemHandle(handle);
    // A normal lock that reads "abc" shows the handle is usable once its locks are returned.
    EXPECT_EQ(ae::aegp::lock<char>(memory(), handle, [](const char* bytes) { return std::string(bytes); }), "abc");
}

} // namespace
