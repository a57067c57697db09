#include "utils/StableReference.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
