// Archive form of animated values: the default value, then the keys as a map frame -> value.
// Include only where archives are written or read.
#pragma once

#include "wn/math/AnimatedValue.h"
#include "wn/utils/GlmSerialization.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/utility.hpp>

namespace wn::math {

template <class Archive, class T, class Interp>
void serialize(Archive& archive, AnimatedValue<T, Interp>& value, unsigned /*version*/)
{
    archive& value.defaultValue;
    archive& value.keys;
}

} // namespace wn::math
