// Box test of candidate parameter vectors.
#include "edges/detail/Bounds.h"

namespace edges::detail {

bool LowerAndUpperBounds::shouldAccept(std::vector<double> const& x) const
{
    for (double value : x) {
        if (value < lower || value > upper) {
            return false;
        }
    }
    return true;
}

} // namespace edges::detail
