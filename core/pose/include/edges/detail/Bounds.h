// Acceptance tests of candidate parameter vectors in the basin-hopping search.
#pragma once

#include <vector>

namespace edges::detail {

class Bounds {
public:
    virtual ~Bounds() = default;
    virtual bool shouldAccept(std::vector<double> const& x) const = 0;
};

// Accepts a vector whose elements all lie in [lower, upper]; elements that are not numbers pass.
class LowerAndUpperBounds final : public Bounds {
public:
    LowerAndUpperBounds(double lower, double upper) : lower(lower), upper(upper) {}
    bool shouldAccept(std::vector<double> const& x) const override;

    double lower;
    double upper;
};

} // namespace edges::detail
