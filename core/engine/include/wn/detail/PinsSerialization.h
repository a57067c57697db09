// Archive forms of pins and pin storages, as tracker state texts embed them. The storages' forms for
// the state-text archives are compiled once, in the engine library.
// Include only where archives are written or read.
#pragma once

#include "wn/Exceptions.h"
#include "wn/Pin.h"
#include "wn/detail/AnimatedPinsStorage.h"
#include "wn/detail/ArchiveFields.h"
#include "wn/detail/OptionalSerialization.h"
#include "wn/detail/PinsStorage.h"
#include "wn/geo/SurfacePointSerialization.h"
#include "wn/utils/GlmSerialization.h"
#include "wn/utils/TextArchive.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/version.hpp>

namespace wn {

// Image position, surface point, enabled.
template <class Archive>
void Pin::serialize(Archive& archive, unsigned /*version*/)
{
    archive& imgPos_;
    archive& surfacePoint_;
    archive& enabled_;
}

namespace detail {

// Pin storages of class version 0 are not read.
template <class Archive>
void refuseVersion0(unsigned version)
{
    if (Archive::is_loading::value && version == 0) {
        throw exceptions::SerializationException(version, "unsupported version");
    }
}

// Own position (optional), enabled.
template <class Archive>
void serialize(Archive& archive, AnimatedPinsStorage::AnimatedPin::FrameData& data, unsigned /*version*/)
{
    archive& data.imgPos;
    archive& data.enabled;
}

// Version 1: the surface point, then the frame map. Version 0 held, after the surface point, a map
// frame -> image position and one enabled flag shared by those frames.
template <class Archive>
void serialize(Archive& archive, AnimatedPinsStorage::AnimatedPin& pin, unsigned version)
{
    archive& pin.surfacePoint;
    if constexpr (Archive::is_loading::value) {
        if (version == 0) {
            std::map<int, glm::vec2> positions;
            bool enabled = true;
            archive& positions;
            archive& enabled;
            pin.frames.clear();
            for (auto const& [frame, pos] : positions) {
                pin.frames[frame] = AnimatedPinsStorage::AnimatedPin::FrameData{pos, enabled};
            }
            return;
        }
    }
    archive& pin.frames;
}

// Version 1: the pins, then the keyed pins per frame. Reading replaces the whole content and refuses
// keyed pins that disagree with the pins' frame maps (later removals would index past the list).
template <class Archive>
void serialize(Archive& archive, AnimatedPinsStorage& storage, unsigned version)
{
    refuseVersion0<Archive>(version);
    archive& storage.pins;
    archive& storage.keyedPins;
    if constexpr (Archive::is_loading::value) {
        if (!storage.keyedPinsAgree()) {
            throw exceptions::SerializationException(version, "keyed pins disagree with the pins");
        }
    }
}

// Version 1: the map frame -> pins.
template <class Archive>
void serialize(Archive& archive, PinsStorage& storage, unsigned version)
{
    refuseVersion0<Archive>(version);
    archive& storage.pins;
}

extern template void serialize(utils::TextOArchive&, AnimatedPinsStorage&, unsigned);
extern template void serialize(utils::TextIArchive&, AnimatedPinsStorage&, unsigned);
extern template void serialize(utils::TextOArchive&, PinsStorage&, unsigned);
extern template void serialize(utils::TextIArchive&, PinsStorage&, unsigned);

} // namespace detail
} // namespace wn

namespace boost::serialization {

template <class Archive>
void serialize(Archive& archive, std::vector<wn::Pin>& pins, const unsigned /*version*/)
{
    wn::detail::serializeList(archive, pins);
}

template <class Archive>
void serialize(Archive& archive, std::vector<wn::detail::AnimatedPinsStorage::AnimatedPin>& pins,
               const unsigned /*version*/)
{
    wn::detail::serializeList(archive, pins);
}

} // namespace boost::serialization

BOOST_CLASS_VERSION(wn::detail::AnimatedPinsStorage, 1)
BOOST_CLASS_VERSION(wn::detail::AnimatedPinsStorage::AnimatedPin, 1)
BOOST_CLASS_VERSION(wn::detail::PinsStorage, 1)
BOOST_CLASS_TRACKING(wn::Pin, boost::serialization::track_never)
BOOST_CLASS_TRACKING(wn::detail::AnimatedPinsStorage, boost::serialization::track_never)
BOOST_CLASS_TRACKING(wn::detail::AnimatedPinsStorage::AnimatedPin, boost::serialization::track_never)
BOOST_CLASS_TRACKING(wn::detail::AnimatedPinsStorage::AnimatedPin::FrameData, boost::serialization::track_never)
BOOST_CLASS_TRACKING(wn::detail::PinsStorage, boost::serialization::track_never)
BOOST_CLASS_TRACKING(std::vector<wn::Pin>, boost::serialization::track_never)
BOOST_CLASS_TRACKING(std::vector<wn::detail::AnimatedPinsStorage::AnimatedPin>, boost::serialization::track_never)
