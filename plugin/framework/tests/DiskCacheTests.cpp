/*
 * Checks how DiskCache reads the host preferences. enabled() reads a long under "Disk Cache
 * Controls" / "Enabled 2", and cacheDir() reads the "Folder 7" string only when caching is on. An
 * empty or absent folder gives no directory. Host failures throw without leaving a suite acquired,
 * and reading before the basic suite pointer is set throws.
 */
#include "framework/DiskCache.h"

#include "FrameworkFixture.h"
#include "ae/HostErrors.h"

#include <gtest/gtest.h>

namespace {

class DiskCacheTest : public frameworktest::FrameworkFixture {};

TEST_F(DiskCacheTest, EnabledFolderIsThePath)
{
    // The folder contains a non-ASCII letter, so the test also checks that the text comes back
    // unchanged.
    host.preferences().setDiskCache(true, "/var/cache/host ü");
    EXPECT_TRUE(framework::DiskCache::enabled());
    const auto folder = framework::DiskCache::cacheDir();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(folder->text(), "/var/cache/host ü");
    const auto longs = host.log().calls("AEGP_GetLong");
    EXPECT_EQ(longs.at(0).args[1], "\"Disk Cache Controls\"");
    EXPECT_EQ(longs.at(0).args[2], "\"Enabled 2\"");
    EXPECT_EQ(longs.at(0).args[3], "0");
    const auto strings = host.log().calls("AEGP_GetString");
    // The folder string is read exactly once per cacheDir call here.
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].args[2], "\"Folder 7\"");
    EXPECT_EQ(strings[0].args[3], "\"\"");
}

TEST_F(DiskCacheTest, SwitchedOffOrMissingMeansNoFolderAndTheFolderIsNotRead)
{
    host.preferences().setDiskCache(false, "/somewhere");
    EXPECT_FALSE(framework::DiskCache::enabled());
    EXPECT_FALSE(framework::DiskCache::cacheDir().has_value());
    // With the enabled key erased, cacheDir reports no folder, just as when caching is switched
    // off.
    host.preferences().erase("Disk Cache Controls", "Enabled 2");
    EXPECT_FALSE(framework::DiskCache::cacheDir().has_value());
    // In neither case was the folder string read.
    EXPECT_EQ(host.log().count("AEGP_GetString"), 0);
}

TEST_F(DiskCacheTest, EmptyFolderNamesNoFolder)
{
    // Caching is on but no folder has been stored. An explicitly empty folder string also gives no
    // directory.
    host.preferences().set("Disk Cache Controls", "Enabled 2", A_long(1));
    EXPECT_TRUE(framework::DiskCache::enabled());
    EXPECT_FALSE(framework::DiskCache::cacheDir().has_value());
    host.preferences().set("Disk Cache Controls", "Folder 7", std::string());
    EXPECT_FALSE(framework::DiskCache::cacheDir().has_value());
}

TEST_F(DiskCacheTest, HostFailuresLeaveNoSuiteAcquired)
{
    host.preferences().setDiskCache(true, "/c");
    // Each host call is made to fail in turn. The failure must surface as the host exception, and
    // the ledger must show nothing still acquired. The injection is cleared before the next round.
    for (const char* failing : {"AEGP_GetApplicationBlob", "AEGP_GetLong", "AEGP_GetString"}) {
        host.log().failOn(failing, A_Err_GENERIC);
        EXPECT_THROW(framework::DiskCache::cacheDir(), ae::AfterEffectsAEGPException) << failing;
        EXPECT_EQ(host.ledger().outstanding(), 0u) << failing << ": " << host.ledger().report();
        host.log().clearInjections();
    }
}

TEST_F(DiskCacheTest, ReadBeforeStartUpFails)
{
    // With the basic suite pointer cleared, even enabled() throws a NullReferenceException.
    framework::setAegpPicaBasicP(nullptr);
    EXPECT_THROW(framework::DiskCache::enabled(), utils::NullReferenceException);
}

} // namespace
