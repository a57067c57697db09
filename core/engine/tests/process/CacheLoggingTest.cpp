// What a cache and a job log, seen through the host's line handler with debug logging on (set for
// this executable).
#include "logging/Logging.h"
#include "wn/caching/Cache.h"
#include "wn/detail/Computation.h"
#include "wn/caching/LruStrategy.h"
#include "wn/caching/RamStorage.h"
#include "wn/utils/Hash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Key = wn::utils::Hash;

// A storage that refuses every value with a storage error.
class FailingStorage : public wn::caching::RamStorage<Key, int> {
public:
    // Throws for any key and value. The tests expect Cache to catch the error, log it as a warning
    // and report the store as failed.
    bool store(Key const&, int const&) override { throw wn::caching::StorageError("disk full"); }
};

// The function-local static initialiser runs only on the first call, so the line handler is
// installed once for the whole executable. Every test shares this vector and clears it before
// acting.
std::vector<std::string>& loggedLines()
{
    static std::vector<std::string> lines;
    static const bool installed = [] {
        wn::initLoggingWithHandlerAppender([](std::string const& line) { lines.push_back(line); });
        return true;
    }();
    (void)installed;
    return lines;
}

bool endsWith(std::string const& line, std::string const& tail)
{
    // The size check comes first because line.size() - tail.size() is unsigned and would wrap
    // round if the line were shorter than the tail.
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(CacheLogging, AFailingStorageIsLoggedAsAWarningAndTheStoreFails)
{
    std::vector<std::string>& lines = loggedLines();
    lines.clear();
    auto strategy = std::make_shared<wn::caching::LruStrategy<Key>>();
    // A capacity of 10 leaves room for the value, so the failure can come only from the storage.
    wn::caching::Cache<Key, int> cache(strategy, std::make_shared<FailingStorage>(), 10);

    EXPECT_FALSE(cache.store(Key(1), 7));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("][WARN]["), std::string::npos) << lines[0];
    EXPECT_TRUE(endsWith(lines[0], "] Cache storage error: disk full\n")) << lines[0];
    // nextToRemove being false shows the strategy holds no key to evict.
    EXPECT_FALSE(strategy->nextToRemove()) << "a value that was not stored takes no place in the recency list";
}

TEST(CacheLogging, NoRoomIsLoggedAtDebugLevel)
{
    std::vector<std::string>& lines = loggedLines();
    lines.clear();
    // A capacity of 0 leaves no room for any value, so the store is refused without the storage
    // being asked.
    wn::caching::Cache<Key, int> cache(std::make_shared<wn::caching::LruStrategy<Key>>(),
                                       std::make_shared<wn::caching::RamStorage<Key, int>>(), 0);

    EXPECT_FALSE(cache.store(Key(1), 7));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("][DEBUG]["), std::string::npos) << lines[0];
    EXPECT_TRUE(endsWith(lines[0], "] Unable to store a new value in cache\n")) << lines[0];
}

} // namespace

TEST(JobLogging, DestroyingAnUnfinishedJobLogsOneWarning)
{
    std::vector<std::string>& lines = loggedLines();
    lines.clear();
    // The body returns false as soon as a progress check reports an abort, and true after all
    // three frames.
    auto job = std::make_shared<wn::detail::TrackerComputation>([](wn::TrackerProgressCallback const& callback) {
        callback.setTotalFrames(3);
        for (int frame = 0; frame < 3; ++frame) {
            if (callback.setProgressAndCheckAbort(frame)) {
                return false;
            }
        }
        return true;
    });
    // After one resume the test expects the job to be still unfinished. Dropping the only
    // shared_ptr then destroys it in that state, which must log exactly one warning.
    job->resume();
    job.reset();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("][WARN]["), std::string::npos) << lines[0];
    EXPECT_TRUE(endsWith(lines[0], "] Destroing unfinished Computation ignores possible exceptions\n")) << lines[0];

    lines.clear();
    // This body finishes within its first resume, so destroying it must log nothing.
    auto finished =
        std::make_shared<wn::detail::TrackerComputation>([](wn::TrackerProgressCallback const&) { return true; });
    finished->resume();
    finished.reset();
    EXPECT_TRUE(lines.empty());
}
