// Face-model arguments: construction, the global and patch views and flat indexing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "mw/model/FaceModelArgs.h"

namespace mw::model {
namespace {

// Copies a view into a vector so that EXPECT_EQ can compare the contents and print them when they
// differ.
std::vector<double> valuesOf(wn::utils::View<double const> view)
{
    return {view.begin(), view.end()};
}

TEST(FaceModelArgs, EveryConstructionKeepsGlobalThenPatchValues)
{
    const std::vector<double> global{1.5, -2.0, 3.25};
    const std::vector<double> patch{7.0, 8.0};
    struct Case {
        const char* name;
        FaceModelArgs args;
        std::vector<double> global;
        std::vector<double> patch;
    };
    // The count constructor and zero() fill the patch part with zeros, and a patch count of 0
    // leaves no patch part at all, so patchArgsExist() is false.
    const Case cases[] = {
        {"default", FaceModelArgs(), {}, {}},
        {"empty", FaceModelArgs::empty(), {}, {}},
        {"zero", FaceModelArgs::zero(3, 2), {0, 0, 0}, {0, 0}},
        {"global and patch count", FaceModelArgs(global, 2), global, {0, 0}},
        {"global only", FaceModelArgs(global, 0), global, {}},
        {"global and patch", FaceModelArgs(global, patch), global, patch},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valuesOf(c.args.global()), c.global);
        EXPECT_EQ(valuesOf(c.args.patch()), c.patch);
        EXPECT_EQ(c.args.totalArgsCount(), c.global.size() + c.patch.size());
        EXPECT_EQ(c.args.patchArgsExist(), !c.patch.empty());
        // Flat order is every global value followed by every patch value; with global {1.5, -2.0,
        // 3.25} and patch {7.0, 8.0}, index 3 holds 7.0.
        std::vector<double> flat = c.global;
        flat.insert(flat.end(), c.patch.begin(), c.patch.end());
        EXPECT_EQ(c.args.toVector(), flat);
        for (std::size_t i = 0; i < flat.size(); ++i)
            EXPECT_EQ(c.args[i], flat[i]) << i;
        // One past the last flat index throws; for the empty cases that index is 0.
        EXPECT_THROW((void)c.args[flat.size()], std::out_of_range);
    }
}

TEST(FaceModelArgs, WritesThroughIndexAndViewsReachTheRightPart)
{
    FaceModelArgs args = FaceModelArgs::zero(2, 3);
    args[1] = 4.0; // last global
    args[2] = 5.0; // first patch
    // Index 2 within the patch view is flat index 4, after the two global values.
    args.patch()[2] = 6.0;
    args.global()[0] = -1.0;
    EXPECT_EQ(valuesOf(args.global()), (std::vector<double>{-1.0, 4.0}));
    EXPECT_EQ(valuesOf(args.patch()), (std::vector<double>{5.0, 0.0, 6.0}));
    // globalBegin() and globalEnd() span the same values as global().
    EXPECT_EQ(std::vector<double>(args.globalBegin(), args.globalEnd()), (std::vector<double>{-1.0, 4.0}));

    // The copy holds its own values, so a later write through args leaves it unchanged.
    const FaceModelArgs copy = args;
    args[0] = 9.0;
    EXPECT_EQ(copy[0], -1.0);
}

} // namespace
} // namespace mw::model
