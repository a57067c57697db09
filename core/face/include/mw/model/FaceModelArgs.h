// The arguments that drive the parametric face model: global arguments of the model itself followed
// by the optional arguments of the patch model, kept as one list of doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wn/utils/View.h"

namespace mw::model {

using GlobalArgs = std::vector<double>;
using PatchArgs = std::vector<double>;

class FaceModelArgs {
public:
    // No arguments at all.
    FaceModelArgs() = default;
    static FaceModelArgs empty() { return {}; }
    // `globalCount` and `patchCount` arguments, all 0.
    static FaceModelArgs zero(std::uint64_t globalCount, std::uint64_t patchCount);

    // The global arguments copied, then `patchCount` patch arguments of 0.
    FaceModelArgs(wn::utils::View<double const> global, std::uint64_t patchCount);
    // The global and the patch arguments copied.
    FaceModelArgs(wn::utils::View<double const> global, wn::utils::View<double const> patch);

    wn::utils::View<double> global();
    wn::utils::View<double const> global() const;
    wn::utils::View<double> patch();
    wn::utils::View<double const> patch() const;

    // The argument at a flat index, global arguments first; std::out_of_range past the last one.
    double& operator[](std::size_t i);
    double operator[](std::size_t i) const;

    std::uint64_t totalArgsCount() const { return globalCount + patchCount; }
    std::uint64_t globalArgsCount() const { return globalCount; }
    std::uint64_t patchArgsCount() const { return patchCount; }
    bool patchArgsExist() const { return patchCount != 0; }

    GlobalArgs::iterator globalBegin() { return values.begin(); }
    GlobalArgs::iterator globalEnd() { return values.begin() + static_cast<std::ptrdiff_t>(globalCount); }

    // All arguments, global then patch.
    std::vector<double> toVector() const { return values; }

private:
    std::vector<double> values; // globalCount global arguments, then patchCount patch arguments
    std::uint64_t globalCount = 0;
    std::uint64_t patchCount = 0;
};

} // namespace mw::model
