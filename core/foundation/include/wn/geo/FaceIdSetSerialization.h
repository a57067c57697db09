// Archive form of face-id sets: the plain list of ids in Boost's collection form (count, item
// version, values), with no class information of its own, as a list of 64-bit ids is stored.
// Include only where archives are written or read.
#pragma once

#include "wn/geo/FaceIdSet.h"

#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace wn::geo {

// Saving lists the ids in ascending order: a set writes one text however it was built, so a state
// read from a text writes that text again (iteration order follows insertion history, and reading
// inserts in the text's order). Loading takes any order and replaces the whole content; repeated ids
// collapse to one. Values are read one by one, so a count larger than the text holds fails on the
// missing values instead of reserving memory for them.
template <class Archive>
void serialize(Archive& archive, FaceIdSet& set, unsigned /*version*/)
{
    if constexpr (Archive::is_saving::value) {
        const boost::serialization::collection_size_type count(set.size());
        const boost::serialization::item_version_type itemVersion(0);
        archive << count << itemVersion;
        std::vector<std::uint64_t> ascending(set.begin(), set.end());
        std::sort(ascending.begin(), ascending.end());
        for (std::uint64_t id : ascending) {
            const unsigned long value = id;
            archive << value;
        }
    } else {
        boost::serialization::collection_size_type count;
        archive >> count;
        if (archive.get_library_version() > boost::archive::library_version_type(3)) {
            boost::serialization::item_version_type itemVersion;
            archive >> itemVersion;
        }
        FaceIdSet::Set ids;
        for (std::size_t i = 0; i < count; ++i) {
            unsigned long value = 0;
            archive >> value;
            ids.insert(value);
        }
        set = FaceIdSet(std::move(ids));
    }
}

} // namespace wn::geo

BOOST_CLASS_IMPLEMENTATION(wn::geo::FaceIdSet, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(wn::geo::FaceIdSet, boost::serialization::track_never)
