// Construction and access of face-model arguments.
#include "mw/model/FaceModelArgs.h"

#include <stdexcept>
#include <string>

namespace mw::model {
namespace {

void checkIndex(std::size_t i, std::size_t count)
{
    if (i >= count)
        throw std::out_of_range("FaceModelArgs: argument " + std::to_string(i) + " of " + std::to_string(count));
}

} // namespace

// Every global argument and every patch argument starts at zero.
FaceModelArgs FaceModelArgs::zero(std::uint64_t globalCount, std::uint64_t patchCount)
{
    const std::vector<double> global(globalCount, 0.0);
    return FaceModelArgs(global, patchCount);
}

// The global arguments are copied and the patch arguments after them are zero: 3 global and
// patchCount 2 give {g0, g1, g2, 0, 0}.
FaceModelArgs::FaceModelArgs(wn::utils::View<double const> global, std::uint64_t patchCount)
    : globalCount(global.size()), patchCount(patchCount)
{
    // Reserving the full length first lets assign and the resize that follows share one
    // allocation.
    values.reserve(globalCount + patchCount);
    values.assign(global.begin(), global.end());
    values.resize(globalCount + patchCount, 0.0);
}

FaceModelArgs::FaceModelArgs(wn::utils::View<double const> global, wn::utils::View<double const> patch)
    : globalCount(global.size()), patchCount(patch.size())
{
    values.reserve(globalCount + patchCount);
    values.assign(global.begin(), global.end());
    values.insert(values.end(), patch.begin(), patch.end());
}

// `values` holds the global arguments first and the patch arguments after them; both views point
// into it.
wn::utils::View<double> FaceModelArgs::global()
{
    return {values.data(), values.data() + globalCount};
}

wn::utils::View<double const> FaceModelArgs::global() const
{
    return {values.data(), values.data() + globalCount};
}

wn::utils::View<double> FaceModelArgs::patch()
{
    // This view is empty when there are no patch arguments.
    return {values.data() + globalCount, values.data() + values.size()};
}

wn::utils::View<double const> FaceModelArgs::patch() const
{
    return {values.data() + globalCount, values.data() + values.size()};
}

double& FaceModelArgs::operator[](std::size_t i)
{
    // The global and patch arguments are indexed as one sequence; an index past the end throws
    // std::out_of_range, for example "FaceModelArgs: argument 5 of 5".
    checkIndex(i, values.size());
    return values[i];
}

double FaceModelArgs::operator[](std::size_t i) const
{
    checkIndex(i, values.size());
    return values[i];
}

} // namespace mw::model
