// The pin tool's record in a state text (class version 1). Include only where archives are written
// or read.
#pragma once

#include "wn/detail/ImageSizeFromProjection.h"
#include "wn/detail/PinsSerialization.h"
#include "wn/detail/StudmarkImpl.h"
#include "wn/utils/GlmSerialization.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/version.hpp>

namespace wn::detail {

// Version 1: pins, projection per frame, image size per frame, second matrix per frame, keyframes,
// flag. Version 0 held one projection in place of the first two maps; every keyframe gets it, with
// the image size it was built for and, where it has none, the identity as second matrix.
template <class Archive>
void serialize(Archive& archive, StudmarkImpl& studmark, unsigned version)
{
    archive& studmark.pins;
    if constexpr (Archive::is_loading::value) {
        if (version == 0) {
            studmark.projectionMats.clear();
            studmark.imageSizes.clear();
            glm::mat4 projection(1.0f);
            archive& projection;
            archive& studmark.secondMats;
            archive& studmark.keyframes;
            archive& studmark.flag;
            for (int keyframe : studmark.keyframes) {
                studmark.projectionMats[keyframe] = projection;
                studmark.imageSizes[keyframe] = imageSizeFromProjectionMat(projection);
                studmark.secondMats.emplace(keyframe, glm::mat4(1.0f));
            }
            return;
        }
    }
    archive& studmark.projectionMats;
    archive& studmark.imageSizes;
    archive& studmark.secondMats;
    archive& studmark.keyframes;
    archive& studmark.flag;
}

} // namespace wn::detail

BOOST_CLASS_VERSION(wn::detail::StudmarkImpl, 1)
BOOST_CLASS_TRACKING(wn::detail::StudmarkImpl, boost::serialization::track_never)
