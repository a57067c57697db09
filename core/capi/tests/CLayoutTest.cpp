// The header compiled as C: layouts are checked while compiling CLayout.c; here its host routines run.
#include "corvane/wn.h"

#include "support/LastError.h"

#include <gtest/gtest.h>

#include <vector>

// Both routines are defined in CLayout.c, compiled as C, so they are declared with C linkage to
// link by their unmangled names.
extern "C" void c_host_element_strides(size_t strides[7]);
extern "C" size_t c_host_sum_of_set(const wn_hash_set_size_t* set, size_t* visited);

namespace {

TEST(CLayout, ElementsOfEachVectorFamilyLieTheirSizeApart)
{
    size_t strides[7] = {};
    c_host_element_strides(strides);
    // The run-time strides must equal the element sizes asserted while compiling CLayout.c.
    EXPECT_EQ(std::vector<size_t>(strides, strides + 7), std::vector<size_t>({12, 8, 4, 4, 20, 1, 64}));
    EXPECT_EQ(capi_test::takeLastError(), capi_test::NO_ERROR);
}

TEST(CLayout, ACHostReadsASetBySizeBeginAndNext)
{
    wn_hash_set_size_t* set = wn_hash_set_size_t_new();
    for (const size_t value : {3u, 40u, 500u}) {
        wn_hash_set_size_t_add(set, &value);
    }
    size_t visited = 0;
    // 3 + 40 + 500 = 543, and all three values are visited.
    EXPECT_EQ(c_host_sum_of_set(set, &visited), 543u);
    EXPECT_EQ(visited, 3u);
    EXPECT_EQ(capi_test::takeLastError(), capi_test::NO_ERROR);
    wn_hash_set_size_t_delete(set);
}

} // namespace
