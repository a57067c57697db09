#include "framework/RetiredRenderCopies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

using framework::EcwPluginRenderCopy;
using framework::RetiredRenderCopies;

std::shared_ptr<const EcwPluginRenderCopy> copyMarked(int mark)
{
    auto copy = std::make_shared<EcwPluginRenderCopy>();
    copy->extra.put(utils::Dynamic::Primitive::ofString("mark"), utils::Dynamic::Primitive::ofInt(mark));
    return copy;
}

// Far more releases than the table holds: only the newest stay, each under its own reference, and the
// table never grows past its size.
TEST(RetiredRenderCopiesTest, KeepsOnlyTheNewestAndStaysBounded)
{
    constexpr std::size_t capacity = RetiredRenderCopies::defaultCapacity;
    RetiredRenderCopies table;
    std::array<char, 3 * capacity> references{}; // distinct addresses stand for distinct references
    std::vector<std::shared_ptr<const EcwPluginRenderCopy>> copies;
    for (std::size_t i = 0; i < references.size(); ++i) {
        copies.push_back(copyMarked(static_cast<int>(i)));
        table.retire(&references[i], copies.back());
        EXPECT_EQ(table.size(), std::min(i + 1, capacity));
    }
    for (std::size_t i = 0; i < references.size(); ++i) {
        SCOPED_TRACE(i);
        const bool kept = i >= references.size() - capacity;
        EXPECT_EQ(table.find(&references[i]), kept ? copies[i] : nullptr);
    }
    // The dropped copies are no longer held by the table.
    EXPECT_EQ(copies.front().use_count(), 1);
}

TEST(RetiredRenderCopiesTest, FindsNothingForNullOrUnknownReferences)
{
    RetiredRenderCopies table;
    const char kept = 0;
    const char other = 0;
    table.retire(&kept, copyMarked(1));
    table.retire(nullptr, copyMarked(2));
    table.retire(&other, nullptr);
    EXPECT_EQ(table.size(), 1U);
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_EQ(table.find(&other), nullptr);
    ASSERT_NE(table.find(&kept), nullptr);
}

} // namespace
