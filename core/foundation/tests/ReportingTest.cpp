/*
 * Tests what the precondition macros put into their exception texts, the exception family's
 * messages and version, WarningsManager driven by a hand-moved clock, and the progress interval
 * wrapper. The expected texts carry the line of each check, so those lines are taken with __LINE__
 * instead of written out. WarningsManager's version counts the changes to its active set, while
 * timeouts decide whether a warning returns after it was removed.
 */
#include "wn/Exceptions.h"
#include "wn/WarningsManager.h"
#include "wn/utils/ProgressCallback.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// __LINE__ + 3 is the line of the WN_CHECK_ARGUMENT call; adding or removing lines between them
// breaks the expected text.
constexpr int positiveCheckLine = __LINE__ + 3;
void needsPositive(int value)
{
    WN_CHECK_ARGUMENT(value > 0);
}

constexpr int zoomCheckLine = __LINE__ + 3;
void needsZoomMode(bool zoom)
{
    WN_CHECK_CONTRACT(zoom, "ZOOM_FOCAL_LENGTH mode is required to use this method.");
}

TEST(Exceptions, PreconditionTextsNameFunctionLineAndCondition)
{
    try {
        needsPositive(0);
        // Reached only if the check did not throw.
        FAIL();
    } catch (std::invalid_argument const& e) {
        const std::string expected = "Invalid arguments in function \"needsPositive\" in line " +
            std::to_string(positiveCheckLine) + ". (value > 0) is false";
        EXPECT_EQ(e.what(), expected);
    }
    try {
        needsZoomMode(false);
        FAIL();
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(),
                     ("Contract was broken in function \"needsZoomMode\" in line " + std::to_string(zoomCheckLine) +
                      ". ZOOM_FOCAL_LENGTH mode is required to use this method.")
                         .c_str());
    }
    EXPECT_NO_THROW(needsPositive(1));
    EXPECT_NO_THROW(needsZoomMode(true));
}

// A check that has no line of its own names its function alone.
TEST(Exceptions, PreconditionTextsWithoutALineNameTheFunctionAlone)
{
    // A line of zero or below drops the "in line N" part from the text.
    for (const long line : {0L, -3L}) {
        try {
            wn::exceptions::detail::throwInvalidArguments("setSmoothingDepthCoeff", line, "std::isfinite(value)");
            FAIL();
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(),
                         "Invalid arguments in function \"setSmoothingDepthCoeff\". "
                         "(std::isfinite(value)) is false");
        }
    }
}

TEST(Exceptions, FamilyCarriesMessageAndVersion)
{
    const wn::exceptions::SerializationException serialization(7, "cannot read state");
    EXPECT_STREQ(serialization.what(), "cannot read state");
    EXPECT_EQ(serialization.version(), 7u);
    try {
        throw wn::exceptions::AbsentGeoException("the operation requires geo");
    } catch (wn::exceptions::BaseException const& e) {
        EXPECT_STREQ(e.what(), "the operation requires geo");
    }
}

// A clock the test moves by hand, in microseconds.
struct ManualClock {
    // Time in microseconds, started well away from zero.
    std::int64_t now = 1'000'000'000;
    wn::WarningsManager::Clock clock()
    {
        // The lambda keeps a pointer to this clock, so the ManualClock must outlive the manager
        // that holds it.
        return [this] { return now; };
    }
    void advanceSeconds(std::int64_t s) { now += s * 1'000'000; }
};

TEST(WarningsManager, SameKeyAndTextChangeNothingAnotherTextReplaces)
{
    ManualClock time;
    wn::WarningsManager warnings(time.clock());
    warnings.addWarning("K", "a", 60, false);
    // Each change to the active set raises the version; repeating the same key and text adds
    // nothing.
    EXPECT_EQ(warnings.version(), 1u);
    time.advanceSeconds(10);
    warnings.addWarning("K", "a", 60, false);
    EXPECT_EQ(warnings.version(), 1u);
    warnings.addWarning("K", "b", 60, false);
    EXPECT_EQ(warnings.version(), 2u);
    EXPECT_EQ(warnings.activeWarnings().at("K"), (wn::WarningsManager::ActiveWarning{"b", true}));
}

TEST(WarningsManager, RemovedKeyReturnsOnlyAfterItsTimeout)
{
    ManualClock time;
    wn::WarningsManager warnings(time.clock());
    warnings.addWarning("UNCENTERED_FIX_USED", "The model is uncentered. Refinement quality may suffer.", 10800, false);
    warnings.removeWarning("UNCENTERED_FIX_USED");
    // Adding and removing make two changes, while removing a key that is not active changes
    // nothing.
    EXPECT_EQ(warnings.version(), 2u);
    warnings.removeWarning("UNCENTERED_FIX_USED"); // not active: no change
    EXPECT_EQ(warnings.version(), 2u);

    // 10799 s after the first acceptance is still inside the 10800 s timeout, so the new add is
    // dropped; one second later it is accepted.
    time.advanceSeconds(10799);
    warnings.addWarning("UNCENTERED_FIX_USED", "The model is uncentered. Refinement quality may suffer.", 10800, false);
    EXPECT_TRUE(warnings.activeWarnings().empty());
    time.advanceSeconds(1);
    warnings.addWarning("UNCENTERED_FIX_USED", "The model is uncentered. Refinement quality may suffer.", 10800, false);
    EXPECT_EQ(warnings.activeWarnings().size(), 1u);

    // The deadline moved on from the second acceptance.
    warnings.removeWarning("UNCENTERED_FIX_USED");
    time.advanceSeconds(10799);
    // The timeout is counted again from the second acceptance, so 10799 s later it has not yet
    // passed.
    EXPECT_FALSE(warnings.checkTimeout("UNCENTERED_FIX_USED", 10800));
}

TEST(WarningsManager, HeldWarningStartsTheTimeoutAndZeroTimeoutNeverSuppresses)
{
    ManualClock time;
    wn::WarningsManager warnings(time.clock());
    // A held add makes no warning active and leaves the version at 0, yet it records its text and
    // starts the 60 s timeout.
    warnings.addWarning("K", "held text", 60, true);
    EXPECT_TRUE(warnings.activeWarnings().empty());
    EXPECT_EQ(warnings.heldTexts(), std::set<std::string>{"held text"});
    EXPECT_EQ(warnings.version(), 0u);
    warnings.addWarning("K", "held text", 60, false);
    EXPECT_TRUE(warnings.activeWarnings().empty()); // still inside the held call's minute

    // With timeout 0 every add is accepted, so three add and remove pairs make six changes.
    for (int i = 0; i < 3; ++i) {
        warnings.addWarning("FACEGEO_OLD_VERSION", "old", 0, false);
        EXPECT_EQ(warnings.activeWarnings().at("FACEGEO_OLD_VERSION"),
                  (wn::WarningsManager::ActiveWarning{"old", false}));
        warnings.removeWarning("FACEGEO_OLD_VERSION");
    }
    EXPECT_EQ(warnings.version(), 6u);

    // A moved-to manager keeps the version and the held texts.
    wn::WarningsManager moved = std::move(warnings);
    EXPECT_EQ(moved.version(), 6u);
    EXPECT_EQ(moved.heldTexts().size(), 1u);
}

class RecordingProgress : public wn::utils::ProgressCallback {
public:
    bool setProgressAndCheckAbort(double progress) const override
    {
        // Records each value and answers with the abort flag as it stands at that call.
        reported.push_back(progress);
        return abort;
    }
    mutable std::vector<double> reported;
    bool abort = false;
};

TEST(Progress, IntervalWrapperMapsOntoItsRangeAndPassesAbortBack)
{
    RecordingProgress outer;
    // Values from 0 to 1 map onto 0.25 + p·0.5: 0→0.25, 0.5→0.5, 1→0.75; the outer abort answer is
    // passed back unchanged.
    const wn::utils::ProgressIntervalWrapper wrapper(outer, 0.25, 0.75);
    EXPECT_FALSE(wrapper.setProgressAndCheckAbort(0));
    EXPECT_FALSE(wrapper.setProgressAndCheckAbort(0.5));
    outer.abort = true;
    EXPECT_TRUE(wrapper.setProgressAndCheckAbort(1));
    EXPECT_EQ(outer.reported, (std::vector<double>{0.25, 0.5, 0.75}));
    EXPECT_FALSE(wn::utils::NoProgressCallback().setProgressAndCheckAbort(1));
}

} // namespace
