/*
 * Exercises a process-wide registry that maps integer handles to shared objects:
 * createObjectHandle stores a shared_ptr and returns a new id, resolveObjectHandle<T> gives back
 * the object or null, and releaseObjectHandle drops the registry's ownership. liveObjectHandles
 * counts the entries, so the tests compare it with a count taken before they start. Ids rise by
 * one per creation and are not reused after release. Unknown, released or wrongly typed ids
 * resolve to null, and releasing them does nothing.
 */
#include "utils/ObjectHandles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using utils::ObjectHandle;

TEST(ObjectHandles, KeepTheObjectAliveUntilReleasedAndResolveToIt)
{
    auto object = std::make_shared<std::string>("context");
    std::weak_ptr<std::string> watch = object;
    const std::size_t before = utils::liveObjectHandles();
    const ObjectHandle handle = utils::createObjectHandle(std::move(object));
    EXPECT_EQ(utils::liveObjectHandles(), before + 1);
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(utils::resolveObjectHandle<std::string>(handle).get(), watch.lock().get());

    utils::releaseObjectHandle(handle);
    // The registry held the only remaining owner, so the release destroys the string.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(utils::liveObjectHandles(), before);
}

// A number read back from copied per-instance data or from a script may name anything.
TEST(ObjectHandles, IdsThatAreNotLiveOrHoldAnotherTypeResolveToNull)
{
    const ObjectHandle handle = utils::createObjectHandle(std::make_shared<int>(7));
    EXPECT_EQ(utils::resolveObjectHandle<std::string>(handle), nullptr) << "another type";
    // Zero, a negative id, an id far beyond any issued and the largest int64 are none of them live
    // handles here.
    for (const ObjectHandle foreign : {ObjectHandle{0}, ObjectHandle{-1}, handle + 1000000, INT64_MAX}) {
        EXPECT_EQ(utils::resolveObjectHandle<int>(foreign), nullptr) << foreign;
        utils::releaseObjectHandle(foreign); // ignored
    }
    EXPECT_EQ(*utils::resolveObjectHandle<int>(handle), 7);

    utils::releaseObjectHandle(handle);
    EXPECT_EQ(utils::resolveObjectHandle<int>(handle), nullptr) << "released";
    utils::releaseObjectHandle(handle); // a second release is ignored
}

TEST(ObjectHandles, AreCountedUpwardsFromOneAndCrossADoubleExactly)
{
    const ObjectHandle first = utils::createObjectHandle(std::make_shared<int>(1));
    const ObjectHandle second = utils::createObjectHandle(std::make_shared<int>(2));
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    // Round-tripping through double must leave the id unchanged, so a handle stored as a double
    // comes back exact.
    EXPECT_EQ(static_cast<ObjectHandle>(static_cast<double>(second)), second);
    utils::releaseObjectHandle(first);
    utils::releaseObjectHandle(second);
    // Never reused after a release.
    const ObjectHandle third = utils::createObjectHandle(std::make_shared<int>(3));
    EXPECT_EQ(third, second + 1);
    utils::releaseObjectHandle(third);
}

// An object released with its handle may release the handles it holds itself.
TEST(ObjectHandles, AnObjectEndingOnReleaseMayReleaseOtherHandles)
{
    struct Holder {
        ObjectHandle inner = utils::createObjectHandle(std::make_shared<int>(5));
        ~Holder() { utils::releaseObjectHandle(inner); }
    };
    const std::size_t before = utils::liveObjectHandles();
    const ObjectHandle outer = utils::createObjectHandle(std::make_shared<Holder>());
    // Creating the Holder also created its inner handle, so two entries were added; releasing
    // outer destroys the Holder, whose destructor releases inner from inside that release call,
    // and both entries are gone afterwards.
    EXPECT_EQ(utils::liveObjectHandles(), before + 2);
    utils::releaseObjectHandle(outer);
    EXPECT_EQ(utils::liveObjectHandles(), before);
}

TEST(ObjectHandles, ThreadsCreatingAtOnceGetDistinctHandles)
{
    constexpr int perThread = 500;
    std::vector<std::vector<ObjectHandle>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made) {
        threads.emplace_back([&list] {
            for (int i = 0; i < perThread; ++i) {
                list.push_back(utils::createObjectHandle(std::make_shared<int>(i)));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<ObjectHandle> distinct;
    for (const auto& list : made) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Each thread pushed to its own list, so index i holds the handle made for value i;
            // the set then shows no two threads received the same id.
            EXPECT_EQ(*utils::resolveObjectHandle<int>(list[i]), static_cast<int>(i));
            distinct.insert(list[i]);
            utils::releaseObjectHandle(list[i]);
        }
    }
    EXPECT_EQ(distinct.size(), made.size() * perThread);
}

} // namespace
