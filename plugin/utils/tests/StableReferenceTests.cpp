/*
 * Covers a registry that turns a shared_ptr into an opaque void* key: newStableReference stores
 * the object and returns the key, resolveStableReference<T> returns it or throws
 * IllegalStateException for a wrong type or unknown key, findStableReference<T> returns null in
 * those cases instead, and disposeStableReference drops the registry's ownership. A null object
 * gives a null key, and disposing null, unknown or disposed keys does nothing. Keys are not issued
 * twice, and an object's destructor may itself create and dispose references.
 */
#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

TEST(StableReference, KeepsTheObjectAliveUntilDisposedAndResolvesToIt)
{
    auto object = std::make_shared<std::string>("value");
    std::weak_ptr<std::string> watch = object;
    void* reference = utils::newStableReference(std::move(object));
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(utils::resolveStableReference<std::string>(reference).get(), watch.lock().get());
    utils::disposeStableReference(reference);
    EXPECT_TRUE(watch.expired());
}

TEST(StableReference, NullObjectGivesNullHandleAndNullHandleResolvesToNull)
{
    // A null shared_ptr is not registered, and the null key resolves to null rather than throwing
    // as a foreign key does.
    EXPECT_EQ(utils::newStableReference(std::shared_ptr<int>()), nullptr);
    EXPECT_EQ(utils::resolveStableReference<int>(nullptr), nullptr);
    utils::disposeStableReference(nullptr);
}

TEST(StableReference, ResolvingAsAnotherTypeIsAnIllegalState)
{
    void* reference = utils::newStableReference(std::make_shared<int>(3));
    EXPECT_THROW(utils::resolveStableReference<std::string>(reference), utils::IllegalStateException);
    utils::disposeStableReference(reference);
}

TEST(StableReference, BytesThatWereNeverIssuedOrAreDisposedAreForeign)
{
    auto object = std::make_shared<std::string>("kept");
    void* live = utils::newStableReference(object);
    void* disposed = utils::newStableReference(std::make_shared<std::string>("gone"));
    utils::disposeStableReference(disposed);
    // What an 8-byte handle of a project may hold instead of a reference: flat text, a heap address,
    // small numbers, all bits set.
    std::uint64_t text = 0;
    // Copies the seven characters plus the terminating zero, filling all eight bytes of the
    // integer.
    std::memcpy(&text, "[1,2,3]", 8);
    const std::vector<std::pair<const char*, void*>> foreign = {
        {"disposed", disposed},
        {"flat text", reinterpret_cast<void*>(text)},
        {"an address", object.get()},
        {"one", reinterpret_cast<void*>(1)},
        {"all ones", reinterpret_cast<void*>(~std::uintptr_t{0})},
    };
    for (const auto& [name, bytes] : foreign) {
        EXPECT_EQ(utils::findStableReference<std::string>(bytes), nullptr) << name;
        EXPECT_THROW(utils::resolveStableReference<std::string>(bytes), utils::IllegalStateException) << name;
        // None of these keys is registered, so disposal leaves them alone; the address entry in
        // particular must not free the string the test still owns.
        utils::disposeStableReference(bytes); // ignored, never freed
    }
    EXPECT_EQ(utils::findStableReference<std::string>(live), object);
    EXPECT_EQ(utils::findStableReference<int>(live), nullptr);
    EXPECT_EQ(*utils::resolveStableReference<std::string>(live), "kept");
    utils::disposeStableReference(live);
    // After disposal the test's own pointer is the sole owner, so the registry kept no copy.
    EXPECT_EQ(object.use_count(), 1);
}

TEST(StableReference, AKeyIsNeverIssuedTwice)
{
    std::unordered_set<void*> seen;
    for (int i = 0; i < 1000; ++i) {
        void* reference = utils::newStableReference(std::make_shared<int>(i));
        // Each key is disposed before the next one is made, yet none repeats, so a disposed key
        // can never come to name a different object.
        EXPECT_TRUE(seen.insert(reference).second);
        utils::disposeStableReference(reference);
    }
}

TEST(StableReference, AnObjectEndingOnDisposalMayUseHandlesItself)
{
    // The destructor runs outside the registry's lock: it can make and end handles of its own.
    struct DisposesOnEnd {
        ~DisposesOnEnd() { utils::disposeStableReference(utils::newStableReference(std::make_shared<int>(1))); }
    };
    void* reference = utils::newStableReference(std::make_shared<DisposesOnEnd>());
    utils::disposeStableReference(reference);
    // The disposed key no longer resolves, even though the destructor registered and disposed
    // another key in between.
    EXPECT_EQ(utils::findStableReference<DisposesOnEnd>(reference), nullptr);
}

} // namespace
