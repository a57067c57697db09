// The tracker's small values: enumerations and their core numbers, the state text, focal lengths.
#include "corvane/wn/TrackerValues.h"

#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

using namespace corvane::wn;

// The core numbers 0, 1 and 2 map to the entries in order. Every other number, here -1, 3 and 1 <<
// 30, makes both converters throw IllegalStateException with "Invalid enum.".
TEST(TrackerValuesTest, ComputationStatesAndModesComeFromTheCoresNumbersAndNothingElse)
{
    EXPECT_EQ(toComputationState(0), ComputationState::RUNNING);
    EXPECT_EQ(toComputationState(1), ComputationState::SUCCESS);
    EXPECT_EQ(toComputationState(2), ComputationState::FAILED);
    EXPECT_EQ(toFocalLengthEstimationMode(0), FocalLengthEstimationMode::CAMERA);
    EXPECT_EQ(toFocalLengthEstimationMode(1), FocalLengthEstimationMode::STATIC);
    EXPECT_EQ(toFocalLengthEstimationMode(2), FocalLengthEstimationMode::ZOOM);
    for (const int invalid : {-1, 3, 1 << 30}) {
        for (const auto& convert :
             {+[](int v) { toComputationState(v); }, +[](int v) { toFocalLengthEstimationMode(v); }}) {
            try {
                convert(invalid);
                // Reached only when a converter returned instead of throwing.
                ADD_FAILURE() << invalid << " was accepted";
            } catch (const utils::IllegalStateException& e) {
                EXPECT_STREQ(e.what(), "Invalid enum.");
            }
        }
    }
    // toWn is the inverse of toFocalLengthEstimationMode on 0 to 2.
    EXPECT_EQ(toWn(FocalLengthEstimationMode::CAMERA), 0);
    EXPECT_EQ(toWn(FocalLengthEstimationMode::STATIC), 1);
    EXPECT_EQ(toWn(FocalLengthEstimationMode::ZOOM), 2);
}

TEST(TrackerValuesTest, EntriesPrintAsTheirNamesAndOnlyForwardIsForward)
{
    EXPECT_STREQ(toString(ComputationState::RUNNING), "RUNNING");
    EXPECT_STREQ(toString(ComputationState::FAILED), "FAILED");
    EXPECT_STREQ(toString(FocalLengthEstimationMode::ZOOM), "ZOOM");
    EXPECT_STREQ(toString(DeserializeStatus::SUCCESS), "SUCCESS");
    EXPECT_STREQ(toString(Direction::BACKWARD), "BACKWARD");
    EXPECT_TRUE(isForward(Direction::FORWARD));
    EXPECT_FALSE(isForward(Direction::BACKWARD));
}

TEST(TrackerValuesTest, AStateIsItsTextEqualAndHashedByIt)
{
    // Non-ASCII characters and spaces show that the text is kept as given.
    const std::string text = "22 serialization::archive 18 0 0 1.5 «ü»";
    const SolidWatchState a{text};
    const SolidWatchState b{std::string(text)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_EQ(a.toString(), text) << "no wrapping";
    // One trailing space makes the states unequal, so the whole text is compared.
    EXPECT_NE(a, SolidWatchState{text + " "});
    // The text's hash code: 31-based over UTF-16 code units.
    EXPECT_EQ(SolidWatchState{"ab"}.hashCode(), 31 * 'a' + 'b');
    // Equal states collapse to one set entry, so hashing must agree with equality.
    EXPECT_EQ((std::unordered_set<SolidWatchState>{a, b}.size()), 1u);
}

TEST(TrackerValuesTest, FocalLengthsCompareAsRecordFloats)
{
    EXPECT_EQ(PixelFocalLength{1000.5f}, PixelFocalLength{1000.5f});
    // Unlike float ==, positive and negative zero differ here.
    EXPECT_NE(PixelFocalLength{0.0f}, PixelFocalLength{-0.0f});
    // The value prints with the same float text the other records use.
    EXPECT_EQ(PixelFocalLength{1000.5f}.toString(), "PixelFocalLength(value=1000.5)");
}

} // namespace
