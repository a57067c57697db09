// The patch part of a face model: overlapping vertex patches, each with its own deformation basis.
#pragma once

#include "mw/model/PatchesVersion.h"

namespace mw::model {

class Patches {
public:
    using Version = PatchesVersion;
};

} // namespace mw::model
