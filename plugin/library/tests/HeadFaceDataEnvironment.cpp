// The rigid tracker's controls read the head's masks and proportions when the registry builds its
// driver; these tests give them in place of the core's face data.
#include "solidwatch/components/geo/HeadFaceData.h"

#include <gtest/gtest.h>

namespace {

class HeadFaceDataEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        solidwatch::components::geo::setHeadFaceData(
            {[] { return std::vector<std::string>{"Eyes", "Neck"}; },
             [] { return corvane::wn::DefaultSizes{0.75, 1.0, 0.9}; }});
    }
    void TearDown() override { solidwatch::components::geo::setHeadFaceData({}); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new HeadFaceDataEnvironment);

} // namespace
