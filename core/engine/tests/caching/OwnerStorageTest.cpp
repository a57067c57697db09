// Objects kept per owner for the whole process.
#include "edges/detail/Mesh.h"
#include "wn/LruCache.h"
#include "wn/utils/Storage.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using MeshCache = wn::LruCache<std::shared_ptr<edges::detail::Mesh>>;

TEST(OwnerStorage, ALaterOwnerWithTheSameIdentityFindsTheSameCache)
{
    const wn::utils::OwnerId owner = 0x5eed0001;
    const wn::utils::Storage<MeshCache> first(owner, 3);
    auto mesh = std::make_shared<edges::detail::Mesh>();
    ASSERT_TRUE(first.get()->store(wn::utils::Hash(1), mesh));

    const wn::utils::Storage<MeshCache> later(owner, 10);
    EXPECT_EQ(later.get(), first.get());
    EXPECT_EQ(later.get()->get(wn::utils::Hash(1)), mesh) << "a second reference to the same mesh";
    EXPECT_NE(wn::utils::Storage<MeshCache>(owner + 1, 3).get(), first.get());

    for (int key = 2; key <= 4; ++key) {
        later.get()->store(wn::utils::Hash(key), mesh);
    }
    EXPECT_FALSE(later.get()->get(wn::utils::Hash(1))) << "the first owner's capacity of 3 holds";
}

// Trackers are built on several render threads at once: every owner registers exactly once.
TEST(OwnerStorage, OwnersRegisteringOnManyThreadsAtOnceAllFindTheirCache)
{
    constexpr int THREADS = 8;
    constexpr int OWNERS = 5000;
    const wn::utils::OwnerId base = 0xc0de000000;
    // seen[t][owner]: the cache thread t found for the owner.
    std::vector<std::vector<MeshCache*>> seen(THREADS, std::vector<MeshCache*>(OWNERS));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &seen] {
            // Every thread registers the same owners, half of them in the other order.
            for (int i = 0; i < OWNERS; ++i) {
                const int owner = t % 2 == 0 ? i : OWNERS - 1 - i;
                seen[t][owner] = wn::utils::Storage<MeshCache>(base + owner, 3).get().get();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int owner = 0; owner < OWNERS; ++owner) {
        MeshCache* const cache = wn::utils::Storage<MeshCache>(base + owner, 3).get().get();
        for (int t = 0; t < THREADS; ++t) {
            ASSERT_EQ(seen[t][owner], cache) << "owner " << owner << " on thread " << t;
        }
    }
}

} // namespace
