// Caches whose entries own lifetimes, and the reference-counted shared resource.
#include "log/SinkWriter.h"
#include "utils/Cache.h"
#include "utils/ReferenceCounterResource.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Loads "value of <key>" and records the loads and the ends of the entries' lifetimes.
struct Recorder {
    std::vector<std::string> loads;
    std::vector<std::string> releases;

    // The loader records its key when it runs and defers a release on the entry's lifetime. Tests
    // can then see both when a load happens and when an entry ends.
    utils::Cache<std::string, std::string>::Loader loaderFor(const std::string& key)
    {
        return [this, key](const utils::Lifetime& lifetime) {
            loads.push_back(key);
            lifetime.defer([this, key] { releases.push_back(key); });
            return "value of " + key;
        };
    }
};

// With capacity 2, loading C while A and B fill the cache ends both of them before storing C.
// Asking for A again therefore loads it a fourth time.
TEST(ClearingCache, DropsEveryEntryWhenFull)
{
    utils::ClearingCache<std::string, std::string> cache(2);
    Recorder recorder;
    for (const char* key : {"A", "B", "C"}) {
        EXPECT_EQ(cache.getOrLoad(key, recorder.loaderFor(key)), std::string("value of ") + key);
    }
    EXPECT_EQ(recorder.releases, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains("C"));

    cache.getOrLoad("A", recorder.loaderFor("A"));
    EXPECT_EQ(recorder.loads, (std::vector<std::string>{"A", "B", "C", "A"}));
}

// Looking up a stored key returns the stored value without running the new loader and without
// ending any entry.
TEST(ClearingCache, AHitDoesNotLoad)
{
    utils::ClearingCache<std::string, std::string> cache(2);
    Recorder recorder;
    cache.getOrLoad("A", recorder.loaderFor("A"));
    cache.getOrLoad("B", recorder.loaderFor("B"));
    EXPECT_EQ(cache.getOrLoad("A", recorder.loaderFor("A")), "value of A");
    EXPECT_EQ(recorder.loads.size(), 2u);
    EXPECT_TRUE(recorder.releases.empty());
}

TEST(ClearingCache, RefusesACapacityBelowOne)
{
    // A capacity of zero or a negative capacity is refused when the cache is built.
    EXPECT_THROW((utils::ClearingCache<int, int>(0)), utils::IllegalArgumentException);
    EXPECT_THROW((utils::ClearingCache<int, int>(-3)), utils::IllegalArgumentException);
}

// Each typed test runs once for each of the two cache types.
template <class C>
class BothCaches : public ::testing::Test {};
using CacheTypes =
    ::testing::Types<utils::ClearingCache<std::string, std::string>, utils::UnlimitedCache<std::string, std::string>>;
TYPED_TEST_SUITE(BothCaches, CacheTypes);

template <class C>
C newCache()
{
    // ClearingCache needs a capacity and UnlimitedCache takes none; 10 is above the three entries
    // any test stores, so no clearing happens.
    if constexpr (std::is_constructible_v<C, std::int32_t>) {
        return C(10);
    } else {
        return C();
    }
}

TYPED_TEST(BothCaches, RemoveEndsOnlyThatEntry)
{
    auto cache = newCache<TypeParam>();
    Recorder recorder;
    cache.getOrLoad("A", recorder.loaderFor("A"));
    cache.getOrLoad("B", recorder.loaderFor("B"));

    cache.remove("A");
    // Removing a key that is not stored ends nothing.
    cache.remove("absent");
    EXPECT_EQ(recorder.releases, std::vector<std::string>{"A"});
    EXPECT_FALSE(cache.contains("A"));
    EXPECT_TRUE(cache.contains("B"));
}

TYPED_TEST(BothCaches, ClearEndsEntriesOldestFirst)
{
    auto cache = newCache<TypeParam>();
    cache.clear(); // empty: nothing happens
    Recorder recorder;
    for (const char* key : {"A", "B", "C"}) {
        cache.getOrLoad(key, recorder.loaderFor(key));
    }
    cache.clear();
    // clear ends the entries in the order they were loaded.
    EXPECT_EQ(recorder.releases, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(cache.size(), 0u);
}

// When a loader throws after deferring work, that work still runs, nothing is stored, and a later
// load of the same key succeeds.
TYPED_TEST(BothCaches, AFailingLoaderStoresNothingAndReleasesWhatItMade)
{
    auto cache = newCache<TypeParam>();
    bool released = false;
    EXPECT_THROW(cache.getOrLoad("A",
                                 [&](const utils::Lifetime& lifetime) -> std::string {
                                     lifetime.defer([&] { released = true; });
                                     throw std::runtime_error("cannot load");
                                 }),
                 std::runtime_error);
    EXPECT_TRUE(released);
    EXPECT_FALSE(cache.contains("A"));

    Recorder recorder;
    EXPECT_EQ(cache.getOrLoad("A", recorder.loaderFor("A")), "value of A");
}

// The deferred actions of A and B throw. clear still ends all three entries and empties the cache,
// then rethrows the first failure, A's.
TYPED_TEST(BothCaches, ClearEndsEveryEntryEvenWhenOneFails)
{
    auto cache = newCache<TypeParam>();
    std::vector<std::string> ended;
    for (const char* key : {"A", "B", "C"}) {
        cache.getOrLoad(key, [&, key = std::string(key)](const utils::Lifetime& lifetime) {
            lifetime.defer([&, key] {
                ended.push_back(key);
                if (key != "C") {
                    throw std::runtime_error(key + " failed");
                }
            });
            return key;
        });
    }
    try {
        cache.clear();
        FAIL() << "clear hid the failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A failed");
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(cache.size(), 0u);
}

// Captures what the front end writes at debug level.
class ReferenceCounterResourceTest : public ::testing::Test {
protected:
    // Routes debug-level output to lines and checks that each message has the expected level and
    // tag.
    void SetUp() override
    {
        logging::setMinimumLevel(logging::LogLevel::Debug);
        logging::setSink(
            [this](logging::LogLevel level, std::string_view tag, std::string_view message, const std::exception_ptr&) {
                EXPECT_EQ(level, logging::LogLevel::Debug);
                EXPECT_EQ(tag, "io.corvane.utils.ReferenceCounterResource");
                lines.emplace_back(message);
            });
    }
    void TearDown() override
    {
        // Restores the default writer and the Info level so that later tests do not write into
        // this fixture's sink.
        logging::setWriters({logging::defaultWriter()});
        logging::setMinimumSeverity(logging::Severity::Info);
    }

    std::vector<std::string> lines;
    int created = 0;
    std::vector<int> destroyed;
    // create hands out 1, 2, and so on, so each new resource can be told apart; destroy records
    // which one ended.
    utils::ReferenceCounterResource<int> shared{[this] { return ++created; },
                                                [this](int& r) { destroyed.push_back(r); }};
};

// Two uses create one resource. It is destroyed only when the count falls back to 0, and the next
// use creates resource 2.
TEST_F(ReferenceCounterResourceTest, CreatesOnFirstUseAndDestroysOnLastFree)
{
    EXPECT_FALSE(shared.resource().has_value());
    shared.use();
    shared.use();
    EXPECT_EQ(created, 1);
    shared.free();
    EXPECT_EQ(shared.resource(), std::optional<int>(1));
    EXPECT_TRUE(destroyed.empty());
    shared.free();
    EXPECT_EQ(destroyed, std::vector<int>{1});
    EXPECT_FALSE(shared.resource().has_value());

    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Obtain resource. Reference Counter Value is 1",
                  "Obtain resource. Reference Counter Value is 2",
                  "Free resource. Reference Counter Value is 1",
                  "Free resource. Reference Counter Value is 0",
              }));

    shared.use();
    EXPECT_EQ(shared.resource(), std::optional<int>(2));
}

TEST_F(ReferenceCounterResourceTest, RefusesAFreeWithoutAUse)
{
    // A free at count 0 throws and leaves the count at 0, and later uses still work.
    EXPECT_THROW(shared.free(), utils::IllegalStateException);
    EXPECT_EQ(shared.count(), 0);
    shared.use();
    EXPECT_EQ(shared.count(), 1);
    EXPECT_EQ(created, 1);
}

TEST(ReferenceCounterResource, FailuresOfCreateAndDestroy)
{
    bool failCreate = true;
    bool failDestroy = true;
    int created = 0;
    utils::ReferenceCounterResource<int> shared(
        [&] {
            if (failCreate)
                throw std::runtime_error("create failed");
            return ++created;
        },
        [&](int&) {
            if (failDestroy)
                throw std::runtime_error("destroy failed");
        });

    // A failing create leaves the count at 0 and stores no resource.
    EXPECT_THROW(shared.use(), std::runtime_error);
    EXPECT_EQ(shared.count(), 0);
    EXPECT_FALSE(shared.resource().has_value());

    failCreate = false;
    shared.use();
    // A failing destroy still brings the count to 0 but keeps the old resource until the next use
    // replaces it.
    EXPECT_THROW(shared.free(), std::runtime_error);
    EXPECT_EQ(shared.count(), 0);
    EXPECT_EQ(shared.resource(), std::optional<int>(1)); // kept after the failed destroy

    shared.use(); // a new resource replaces it
    EXPECT_EQ(shared.resource(), std::optional<int>(2));
}

} // namespace
