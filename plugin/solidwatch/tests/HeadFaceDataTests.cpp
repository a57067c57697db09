// The source of the head's face data: the core's unless a test replaces it.
#include "solidwatch/components/geo/HeadFaceData.h"

#include "corvane/wn/HeadPrimitive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace solidwatch::components::geo;

// The text form of a result or of the failure that replaced it.
template <class F>
std::string outcome(F&& call)
{
    try {
        return ::testing::PrintToString(call());
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
}

TEST(HeadFaceDataSource, IsTheCoresUntilReplacedAndAfterAReset)
{
    setHeadFaceData({});
    EXPECT_EQ(outcome([] { return headFaceData().maskNames(); }),
              outcome([] { return corvane::wn::faceGeoPrimitiveMaskNames(); }));
    EXPECT_EQ(outcome([] { return headFaceData().defaultSizes().toString(); }),
              outcome([] { return corvane::wn::defaultHeadPrimitiveSizes().toString(); }));

    setHeadFaceData({[] { return std::vector<std::string>{"Eyes", "Neck"}; }, nullptr});
    EXPECT_EQ(headFaceData().maskNames(), (std::vector<std::string>{"Eyes", "Neck"}));
    // A part left out stays the core's.
    EXPECT_EQ(outcome([] { return headFaceData().defaultSizes().toString(); }),
              outcome([] { return corvane::wn::defaultHeadPrimitiveSizes().toString(); }));

    setHeadFaceData({nullptr, [] { return corvane::wn::DefaultSizes{0.75, 1.0, 0.9}; }});
    EXPECT_EQ(headFaceData().defaultSizes(), (corvane::wn::DefaultSizes{0.75, 1.0, 0.9}));
    setHeadFaceData({});
}

} // namespace
