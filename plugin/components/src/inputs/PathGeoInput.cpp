// The model-file geometry input.
#include "components/inputs/PathGeoInput.h"

#include "components/geo/GeoManager.h"
#include "utils/Exceptions.h"

#include <exception>

namespace components::inputs {

std::optional<corvane::wn::Geo> PathGeoInput::geo()
{
    // Without a path there is no geometry.
    if (!path_) {
        return std::nullopt;
    }
    try {
        return geo::geoManager().get(*path_);
    } catch (...) {
        // Failures that isOrdinaryFailure accepts become nullopt; any other exception propagates.
        if (!utils::isOrdinaryFailure(std::current_exception())) {
            throw;
        }
        return std::nullopt;
    }
}

} // namespace components::inputs
