// Bounded caches, the default byte caches and typed views over them.
#include "edges/KeyFrameData.h"
#include "wn/CacheWrapper.h"
#include "wn/LruCache.h"
#include "wn/caching/Cache.h"
#include "wn/detail/CacheDefaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using wn::ByteVector;
using wn::utils::Hash;

// Reads keys 1 to upTo in ascending order and keeps those found; each hit also counts as a use, so
// afterwards the hits rank from least to most recent in key order.
std::vector<int> presentKeys(wn::LruCache<ByteVector>& cache, int upTo)
{
    std::vector<int> present;
    for (int key = 1; key <= upTo; ++key) {
        if (cache.get(Hash(key))) {
            present.push_back(key);
        }
    }
    return present;
}

// Every integer between the two bounds, both included; empty when the first bound exceeds the
// second.
std::vector<int> range(int from, int to)
{
    std::vector<int> keys;
    for (int key = from; key <= to; ++key) {
        keys.push_back(key);
    }
    return keys;
}

TEST(LruCache, AFullDefaultCacheGivesUpTheLeastRecentlyUsedKey)
{
    // With no cache given, a new one is made; the checks below need it to be an LruCache holding
    // 50 values, since 51 stores leave exactly keys 2 to 51.
    const auto cache = wn::detail::useCacheOrDefault(nullptr, wn::detail::DETECTION_CACHE_CAPACITY);
    for (int key = 1; key <= 51; ++key) {
        ASSERT_TRUE(cache->store(Hash(key), ByteVector{std::uint8_t(key)}));
    }
    // A dynamic_cast to a reference throws std::bad_cast if the default cache is of another type.
    auto& lru = dynamic_cast<wn::LruCache<ByteVector>&>(*cache);
    EXPECT_EQ(presentKeys(lru, 51), range(2, 51)) << "key 1 went first";

    // The reads above used every key in order; reading 2 again makes 3 the least recent.
    ASSERT_TRUE(cache->get(Hash(2)));
    // The cache is full, so storing 52 evicts key 3 and keeps key 2 with its value.
    ASSERT_TRUE(cache->store(Hash(52), ByteVector{52}));
    EXPECT_FALSE(cache->get(Hash(3)));
    EXPECT_EQ(*cache->get(Hash(2)), ByteVector{2});
}

TEST(LruCache, StoringAPresentKeyKeepsItsValueAndRecency)
{
    wn::LruCache<ByteVector> cache(2);
    ASSERT_TRUE(cache.store(Hash(1), ByteVector{1}));
    ASSERT_TRUE(cache.store(Hash(2), ByteVector{2}));
    // Storing a present key returns false and keeps value 1 in its place as least recent, so
    // storing key 3 next evicts key 1.
    EXPECT_FALSE(cache.store(Hash(1), ByteVector{9}));
    EXPECT_TRUE(cache.store(Hash(3), ByteVector{3}));

    EXPECT_FALSE(cache.get(Hash(1))) << "the second store did not make key 1 recent";
    EXPECT_EQ(*cache.get(Hash(2)), ByteVector{2});
    EXPECT_EQ(*cache.get(Hash(3)), ByteVector{3});
}

TEST(LruCache, ACacheOfCapacityZeroStoresNothing)
{
    // With capacity 0 a store reports false and nothing can be read back.
    wn::LruCache<ByteVector> cache(0);
    EXPECT_FALSE(cache.store(Hash(1), ByteVector{1}));
    EXPECT_FALSE(cache.get(Hash(1)));
}

TEST(LruCache, ReadsGiveCopies)
{
    wn::LruCache<ByteVector> cache(3);
    cache.store(Hash(1), ByteVector{1, 2, 3});
    // get hands out its own optional; writing into it leaves the cached bytes at {1, 2, 3}.
    std::optional<ByteVector> read = cache.get(Hash(1));
    (*read)[0] = 99;
    EXPECT_EQ(*cache.get(Hash(1)), (ByteVector{1, 2, 3}));
}

// A storage that refuses every value with a storage error.
class FailingStorage : public wn::caching::RamStorage<Hash, int> {
public:
    // Throws on every store, so what is tested is how Cache handles a storage that throws.
    bool store(Hash const&, int const&) override { throw wn::caching::StorageError("disk full"); }
};

TEST(Cache, AFailingStorageIsContained)
{
    auto strategy = std::make_shared<wn::caching::LruStrategy<Hash>>();
    auto storage = std::make_shared<FailingStorage>();
    wn::caching::Cache<Hash, int> cache(strategy, storage, 5);
    // The error is caught inside store, which returns false and leaves neither the strategy nor
    // the storage holding key 1.
    EXPECT_FALSE(cache.store(Hash(1), 1));
    EXPECT_FALSE(strategy->nextToRemove());
    EXPECT_EQ(storage->size(), 0u);
}

TEST(CacheDefaults, AGivenCacheIsUsedItself)
{
    const std::shared_ptr<wn::CacheI<ByteVector>> host = std::make_shared<wn::LruCache<ByteVector>>(7);
    // A given cache comes back as the same pointer whatever capacity is passed; only nullptr leads
    // to a new cache.
    EXPECT_EQ(wn::detail::useCacheOrDefault(host, 50), host);
    EXPECT_NE(wn::detail::useCacheOrDefault(nullptr, 50), nullptr);
}

TEST(CacheWrapper, StoresTheByteFormAndReadsForeignBytesAsAMiss)
{
    wn::LruCache<ByteVector> bytes(10);
    // Keeps each value in the byte cache in its serialize form and decodes it again on get.
    wn::CacheWrapper<edges::KeyFrameData> keyFrames(bytes);
    edges::KeyFrameData keyFrame;
    keyFrame.score = 0.75;
    keyFrame.edgePoints.push_back({glm::vec3(1, 2, 3), glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)});

    ASSERT_TRUE(keyFrames.store(Hash(5), keyFrame));
    ByteVector expected;
    edges::KeyFrameData::serialize(keyFrame, expected);
    EXPECT_EQ(*bytes.get(Hash(5)), expected);
    EXPECT_EQ(*keyFrames.get(Hash(5)), keyFrame);

    // Three bytes that do not decode as a key frame read as a miss, just like key 7, which was
    // never stored.
    bytes.store(Hash(6), ByteVector{1, 2, 3});
    EXPECT_FALSE(keyFrames.get(Hash(6)));
    EXPECT_FALSE(keyFrames.get(Hash(7)));
}

} // namespace
