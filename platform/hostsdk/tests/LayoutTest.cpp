// Layout facts that callers rely on beyond the compile-time checks in the headers.
#include "hostsdk/HostSDK.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

// Defined in layout_c_check.c, which is compiled as C, so this compares a size the C compiler
// computed with the one C++ computes from the same header.
extern "C" int hostsdk_c_pixel_size(void);

TEST(HostSdkLayout, CAndCppAgreeOnRecords)
{
    EXPECT_EQ(hostsdk_c_pixel_size(), static_cast<int>(sizeof(PF_Pixel16)));
}

TEST(HostSdkLayout, FourCharacterCodesAreBigEndian)
{
    EXPECT_EQ(kSPSuiteNotFoundError, 1394689636);
    // The first character lands in the high byte: 'F' 0x46, 'X' 0x58, 'T' 0x54, 'C' 0x43 give
    // 0x46585443, which is 1180193859.
    EXPECT_EQ(HOSTSDK_FOURCC('F', 'X', 'T', 'C'), 1180193859);
    EXPECT_EQ(kSPOutOfMemoryError, -148);
}

TEST(HostSdkLayout, PixelsAreAlphaFirst)
{
    PF_Pixel16 opaque{};
    opaque.alpha = PF_MAX_CHAN16;
    A_u_short first = 0;
    // Reading the record's first two bytes back yields the alpha value only when alpha is the
    // first field.
    std::memcpy(&first, &opaque, sizeof first);
    EXPECT_EQ(first, 32768) << "a 16-bit pixel starts with its alpha";
    EXPECT_EQ(offsetof(PF_Pixel8, alpha), 0u);
    EXPECT_EQ(offsetof(PF_Pixel8, red), 1u);
    EXPECT_EQ(offsetof(PF_PixelFloat, blue), 12u);
}

TEST(HostSdkLayout, TimeScaleIsUnsignedAndProgressPointerOpaque)
{
    // Arithmetic that mixes an unsigned time_scale with a negative signed value can convert that
    // value to unsigned, so callers must cast first.
    EXPECT_TRUE(std::is_unsigned_v<decltype(PF_InData::time_scale)>);
    EXPECT_TRUE((std::is_same_v<PF_ProgPtr, PF_ProgressInfo*>));
    // return_msg sits 4 bytes after out_flags, so out_flags must stay a 4-byte field.
    EXPECT_EQ(offsetof(PF_OutData, out_flags), 96u);
    EXPECT_EQ(offsetof(PF_OutData, return_msg), 100u);
}

TEST(HostSdkLayout, ParameterFlagsCombineToTheWordsDeclarationsWrite)
{
    // Words the effect's parameter declarations hand the host.
    EXPECT_EQ(PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI, 0x208);
    // 514 is 0x202, which shares the 0x200 bit with the word above.
    EXPECT_EQ(PF_PUI_INVISIBLE | PF_PUI_CONTROL, 514);
    EXPECT_EQ(PF_PUI_INVISIBLE | PF_PUI_NO_ECW_UI | PF_PUI_STD_CONTROL_ONLY, 0x20C);
    EXPECT_EQ(PF_ParamFlag_CANNOT_TIME_VARY | PF_ParamFlag_SUPERVISE | PF_ParamFlag_COLLAPSE_TWIRLY, 0x62);
    EXPECT_EQ(PF_ParamFlag_START_COLLAPSED, 0x20);
}
