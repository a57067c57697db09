// Set operations of face-id sets.
#include "wn/geo/FaceIdSet.h"

#include <algorithm>

namespace wn::geo {

// Each id of `other` is erased from this set one by one.
void FaceIdSet::remove(FaceIdSet const& other)
{
    for (std::uint64_t id : other.ids) {
        ids.erase(id);
    }
}

// NO_FACE never counts; an empty set, or one holding only NO_FACE, gives 0, the same as a set
// whose largest id is 0.
std::uint64_t FaceIdSet::findMax() const
{
    std::uint64_t largest = 0;
    for (std::uint64_t id : ids) {
        if (id != NO_FACE) {
            largest = std::max(largest, id);
        }
    }
    return largest;
}

} // namespace wn::geo
