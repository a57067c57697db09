// Whether the user is dragging a pin: the map "DrawGeoData" in an instance's saved data, created when
// absent, with the one entry "drag".
#pragma once

#include "ae/InData.h"
#include "utils/Dynamic.h"

namespace framework::effect {
class PFEffect;
}

namespace components::draw {

class DrawGeoData {
public:
    // The view over an instance's saved data map.
    explicit DrawGeoData(const ::utils::Dynamic::Map& extra);

    // "drag"; when missing, false is stored and read.
    bool drag() const;
    void setDrag(bool dragging) const;

private:
    ::utils::Dynamic::Map map_;
};

// The view of the effect's instance.
DrawGeoData drawGeoData(framework::effect::PFEffect& effect);
// The view of the instance of the running command.
DrawGeoData drawGeoData(const ae::InData& inData);

} // namespace components::draw
