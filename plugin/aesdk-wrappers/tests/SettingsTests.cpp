/*
 * Tests the preference reader against the simulated host's preference store. Long and string
 * entries come back as stored, or fall back to the given default when missing. String reads start
 * with a 4096-byte buffer and retry once with the size the host reports when the text did not fit.
 */
#include "ae/HostErrors.h"
#include "ae/aegp/Settings.h"

#include "HostFixture.h"

#include <gtest/gtest.h>

namespace {

class SettingsTest : public aetest::HostFixture {
protected:
    std::string folder()
    {
        ae::SuitesProvider suites(basic(), lifetime.lifetime());
        // Reads one string entry with an empty default; the later tests store their text under
        // this section and key.
        return ae::aegp::Settings(suites).getString("Disk Cache Controls", "Folder 7", "");
    }
};

TEST_F(SettingsTest, LongAndStringEntriesWithTheirDefaults)
{
    host.preferences().set("S", "n", A_long(-5));
    host.preferences().set("S", "t", std::string("/cache/ü"));
    ae::SuitesProvider suites(basic(), lifetime.lifetime());
    const ae::aegp::Settings settings(suites);
    EXPECT_EQ(settings.getLong("S", "n", 3), -5);
    EXPECT_EQ(settings.getLong("S", "missing", 3), 3);
    EXPECT_EQ(settings.getString("S", "t", "x"), "/cache/ü");
    EXPECT_EQ(settings.getString("S", "missing", "x"), "x");
    EXPECT_EQ(host.log().calls("AEGP_GetApplicationBlob").at(0).args[0], "0"); // machine-specific
}

TEST_F(SettingsTest, LongValuesAreReadAgainIntoABufferOfTheirReportedSize)
{
    struct Case {
        std::size_t length; // bytes of text; the host reports one more for the NUL
        int calls;
    };
    // The host reports length + 1 for the NUL. 4095 bytes need 4096, which fits the first buffer
    // in one call; 4096 bytes need 4097, so a second call asks for exactly that.
    for (const Case c : {Case{4094, 1}, Case{4095, 1}, Case{4096, 2}, Case{10000, 2}}) {
        host.log().clear();
        const std::string text(c.length, 'p');
        host.preferences().set("Disk Cache Controls", "Folder 7", text);
        EXPECT_EQ(folder(), text) << c.length;
        const auto calls = host.log().calls("AEGP_GetString");
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(c.calls)) << c.length;
        EXPECT_EQ(calls[0].args[4], "4096");
        if (c.calls == 2) {
            EXPECT_EQ(calls[1].args[4], std::to_string(c.length + 1));
        }
    }
}

TEST_F(SettingsTest, TextEndsAtTheFirstNul)
{
    host.preferences().set("Disk Cache Controls", "Folder 7", std::string("/a\0/b", 5));
    // An embedded NUL ends the text, so only "/a" comes back.
    EXPECT_EQ(folder(), "/a");
}

TEST_F(SettingsTest, BlobFailuresRaise)
{
    host.log().failOn("AEGP_GetApplicationBlob", A_Err_GENERIC);
    EXPECT_THROW(folder(), ae::AfterEffectsAEGPException);
    // A null blob handle is reported as a null reference, distinct from the host error above.
    host.log().nullOutOn("AEGP_GetApplicationBlob");
    EXPECT_THROW(folder(), utils::NullReferenceException);
}

} // namespace
