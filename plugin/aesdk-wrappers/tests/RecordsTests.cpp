/*
 * Checks the thin wrappers over the effect host's in and out records. Each wrapper holds a pointer
 * to a caller-owned PF_InData or PF_OutData and reads or writes its fields in place, so each test
 * changes the raw struct or the wrapper and compares the two sides. The return-message cases check
 * that text is cut to at most 255 bytes plus one NUL, that a UTF-8 sequence is never split, and
 * that no byte past the NUL is touched. The Version tests cover its text form, equality, its hash
 * fold and its use as an unordered_set key.
 */
#include "ae/InData.h"
#include "ae/OutData.h"
#include "ae/OutFlags.h"
#include "ae/Version.h"

#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// A return-message field filled with a marker byte, so untouched bytes show.
PF_OutData markedOutData()
{
    // Value-initialised, so every other field starts at zero and only return_msg carries the
    // marker.
    PF_OutData out{};
    std::memset(out.return_msg, '#', sizeof out.return_msg);
    return out;
}

std::string field(const PF_OutData& out)
{
    // Reads all 256 bytes, NULs included, so the bytes after the terminator can be compared
    // against the marker.
    return std::string(reinterpret_cast<const char*>(out.return_msg), 256);
}

TEST(ReturnMessage, WritesTheBytesAndOneNulAndNothingElse)
{
    struct Case {
        std::string text;
        std::string stored; // bytes before the NUL
    };
    const std::string euro = "\xE2\x82\xAC"; // three bytes
    // The cases are empty text, short text, exactly 255 bytes (the most that fits beside the NUL),
    // and 300 bytes cut to 255. Multibyte text near the limit is also covered: 252 'd' plus the
    // three-byte euro sign is exactly 255 bytes, so it fits whole.
    const Case cases[] = {
        {"", ""},
        {"0123456789", "0123456789"},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(300, 'b'), std::string(255, 'b')},
        {"Pfad \xC3\xA4 " + euro, "Pfad \xC3\xA4 " + euro},
        // 253 ASCII bytes leave room for two more: the euro sign would be split, so it is dropped.
        {std::string(253, 'c') + euro, std::string(253, 'c')},
        {std::string(252, 'd') + euro, std::string(252, 'd') + euro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        PF_OutData record = markedOutData();
        ae::OutData out(&record);
        out.returnMessage.setValue(c.text);
        const std::string bytes = field(record);
        EXPECT_EQ(bytes.substr(0, c.stored.size()), c.stored);
        EXPECT_EQ(bytes[c.stored.size()], '\0');
        // Everything after the single NUL must still be the marker: for the 10-byte text that is
        // 255 - 10 = 245 '#' bytes.
        EXPECT_EQ(bytes.substr(c.stored.size() + 1), std::string(255 - c.stored.size(), '#'));
        EXPECT_EQ(out.returnMessage.getValue(), c.stored);
    }
}

TEST(ReturnMessage, NullTextIsRefusedBeforeAnythingIsWritten)
{
    PF_OutData record = markedOutData();
    ae::OutData out(&record);
    // The cast selects the const char* overload; the untouched field below shows the null check
    // runs before any byte is written.
    EXPECT_THROW(out.returnMessage.setValue(static_cast<const char*>(nullptr)), utils::NullReferenceException);
    EXPECT_EQ(field(record), std::string(256, '#'));
}

TEST(OutData, FieldsAreReadAndWrittenInPlace)
{
    PF_OutData record{};
    ae::OutData out(&record);
    const std::int32_t globalSetup = ae::value(ae::OutFlags::DeepColorAware) |
        ae::value(ae::OutFlags::UseOutputExtent) | ae::value(ae::OutFlags::CustomUI) |
        ae::value(ae::OutFlags::PixIndependent) | ae::value(ae::OutFlags::SendUpdateParamsUI) |
        ae::value(ae::OutFlags::WideTimeInput);
    // The six flags together must equal this value, which pins the enum constants to the host's
    // bit values.
    EXPECT_EQ(globalSetup, 0x06008442);
    out.outFlags.setValue(ae::value(ae::OutFlags::DisplayErrorMessage));
    // setValue replaces the whole field rather than OR-ing, so the earlier DisplayErrorMessage
    // value does not survive into the checks below.
    out.outFlags.setValue(globalSetup);
    EXPECT_EQ(record.out_flags, 0x06008442);
    EXPECT_EQ(out.outFlags.getValue(), 0x06008442);
    record.num_params = 12;
    EXPECT_EQ(out.numParams.getValue(), 12);
    out.myVersion.setValue(0x80000001u);
    EXPECT_EQ(record.my_version, 0x80000001u);
    // A copy of the wrapper still points at the same record, and setValue works through a const
    // copy, so the write lands in the shared struct.
    const ae::OutData copy = out;
    copy.outFlags2.setValue(0x400);
    EXPECT_EQ(record.out_flags2, 0x400);
}

TEST(OutData, AnAddedFlagKeepsTheBitsAlreadySet)
{
    PF_OutData record{};
    record.out_flags = 0x06008442;
    const ae::OutData out(&record);
    // addOutFlag ORs into out_flags and is callable on a const wrapper; adding RefreshUI twice
    // sets its bit only once, and out_flags2 stays zero.
    out.addOutFlag(ae::OutFlags::ForceRerender);
    EXPECT_EQ(record.out_flags, 0x06008442 | 0x400000);
    out.addOutFlag(ae::OutFlags::RefreshUI);
    out.addOutFlag(ae::OutFlags::RefreshUI);
    EXPECT_EQ(record.out_flags, 0x06008442 | 0x400000 | 0x20000);
    EXPECT_EQ(record.out_flags2, 0);
}

TEST(InData, ReadsTheRecordLiveButKeepsTheApplicationIdOfConstruction)
{
    SPBasicSuite basic{};
    PF_InData record{};
    record.appl_id = 0x46585443;
    record.time_scale = 3000000000u;
    record.pica_basicP = &basic;
    // The application id is captured here: setting appl_id to 0 afterwards still reports the
    // original value. The time fields are read live, and a time_scale above the int32 range comes
    // back unchanged.
    const ae::InData in(&record);
    record.appl_id = 0;
    record.current_time = 90;
    record.time_step = 30;
    EXPECT_EQ(in.applId(), 0x46585443);
    EXPECT_EQ(in.timeScale(), 3000000000u);
    EXPECT_EQ(in.currentTime(), 90);
    EXPECT_EQ(in.timeStep(), 30);
    // The zero-initialised effect_ref reads back as nullptr.
    EXPECT_EQ(in.effectRef(), nullptr);
    EXPECT_EQ(&in.picaBasicP(), &basic);
    int block = 0;
    in.sequenceData.setValue(reinterpret_cast<PF_Handle>(&block));
    EXPECT_EQ(record.sequence_data, reinterpret_cast<PF_Handle>(&block));
}

TEST(InData, MissingBasicSuiteOrRecordIsANullReference)
{
    PF_InData record{};
    const ae::InData in(&record);
    // picaBasicP returns a reference, so a null pica_basicP throws instead of yielding one. Both
    // constructors also reject a null record.
    EXPECT_THROW(in.picaBasicP(), utils::NullReferenceException);
    EXPECT_THROW(ae::InData(nullptr), utils::NullReferenceException);
    EXPECT_THROW(ae::OutData(nullptr), utils::NullReferenceException);
}

TEST(Version, TextEqualityAndHash)
{
    const ae::Version beta{1, 2, 3, ae::Stage::BETA, 4};
    EXPECT_EQ(beta.toString(), "Version(major=1, minor=2, bug=3, stage=BETA, build=4)");
    EXPECT_EQ((ae::Version{1, 2, 3, ae::Stage::RELEASE, 7}).toString(),
              "Version(major=1, minor=2, bug=3, stage=RELEASE, build=7)");
    const ae::Version release{1, 2, 3, ae::Stage::RELEASE, 4};
    EXPECT_NE(beta, release);
    EXPECT_EQ(beta, (ae::Version{1, 2, 3, ae::Stage::BETA, 4}));
    // The hash folds major, minor, bug, the stage ordinal (BETA is 2) and build with multiplier
    // 31: ((33 * 31 + 3) * 31 + 2) * 31 + 4 = 986052.
    EXPECT_EQ(beta.hashCode(), (((1 * 31 + 2) * 31 + 3) * 31 + 2) * 31 + 4);
    EXPECT_EQ(static_cast<int>(ae::Stage::BETA), 2);
    EXPECT_EQ(ae::toString(ae::Stage::DEVELOPMENT), "DEVELOPMENT");
    // The two copies of beta collapse into one entry, leaving beta and release.
    std::unordered_set<ae::Version> set{beta, release, beta};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Version, HostBoolean)
{
    EXPECT_EQ(ae::toPFBoolean(true), 1);
    EXPECT_EQ(ae::toPFBoolean(false), 0);
}

} // namespace
