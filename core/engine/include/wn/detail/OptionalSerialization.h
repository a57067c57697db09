// Archive form of optional values: a record of class version 0 holding a presence flag, then the
// value when present. (Boost's own support is for boost::optional, of class version 1, and its
// reader expects an item version that version-0 texts do not have.)
// Include only where archives are written or read.
#pragma once

#include <glm/vec2.hpp>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/tracking.hpp>

#include <optional>

namespace boost::serialization {

template <class Archive, class T>
void serialize(Archive& archive, std::optional<T>& value, const unsigned /*version*/)
{
    if constexpr (Archive::is_saving::value) {
        const bool present = value.has_value();
        archive << make_nvp("present", present);
        if (present) {
            archive << make_nvp("value", *value);
        }
    } else {
        bool present = false;
        archive >> make_nvp("present", present);
        if (present) {
            T read{};
            archive >> make_nvp("value", read);
            value = std::move(read);
        } else {
            value.reset();
        }
    }
}

} // namespace boost::serialization

BOOST_CLASS_TRACKING(std::optional<bool>, boost::serialization::track_never)
BOOST_CLASS_TRACKING(std::optional<glm::vec2>, boost::serialization::track_never)
