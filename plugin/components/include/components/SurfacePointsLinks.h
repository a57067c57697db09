// The links of an effect's exported surface points: for each null layer that follows a point of the
// tracked model, the slot of hidden parameters that drives it and the point it follows. The links
// live in a map of the instance's persistent data whose keys are maps themselves (the layer's id and
// its composition's id); a view works on that live map.
#pragma once

#include "ae/aegp/Layer.h"
#include "corvane/wn/Values.h"
#include "utils/Dynamic.h"
#include "utils/LinkedHashMap.h"

#include <cstdint>
#include <string>

namespace components {

class SurfacePointsLinks {
public:
    struct Entry {
        std::int32_t paramIndex = 0; // the slot of hidden export parameters
        corvane::wn::SurfacePoint surfacePoint;
        bool is3d = false; // the exported layer is a 3-D layer
        bool isNormal = false; // it turns with the surface normal rather than with the object

        friend bool operator==(const Entry&, const Entry&) = default;
        // The fields folded in order by 31, a boolean counting 1 or 0.
        std::int32_t hashCode() const;
        // "Entry(paramIndex=0, surfacePoint=..., is3d=true, isNormal=false)".
        std::string toString() const;
    };

    // By exported layer, in the stored order.
    using Links = utils::LinkedHashMap<ae::aegp::Layer::ID, Entry>;

    // The stored form. Every key is a primitive holding only its text.
    struct Companion {
        // Of a link's key.
        static utils::Dynamic::Primitive idKey();
        static utils::Dynamic::Primitive compItemIDKey();
        // Of a link's value.
        static utils::Dynamic::Primitive paramIndexKey();
        static utils::Dynamic::Primitive surfacePointKey();
        static utils::Dynamic::Primitive is3dKey();
        static utils::Dynamic::Primitive isNormalKey();
        // Of the surface point's map.
        static utils::Dynamic::Primitive barycentricCoordinatesKey();
        static utils::Dynamic::Primitive geoPointIdxsKey();

        // The key of a layer's link: "id", then "compItemID".
        static utils::Dynamic toDynamic(const ae::aegp::Layer::ID& layer);
        // The value of a link: "paramIndex", "surfacePoint" ("geoPointIdxs", "barycentricCoordinates"),
        // "is3d", "isNormal". The point indices are stored as the bit patterns of signed integers.
        static utils::Dynamic toDynamic(const Entry& entry);
    };

    explicit SurfacePointsLinks(utils::Dynamic::Map links) : links_(std::move(links)) {}

    // The live map; the exports add and remove links on it directly.
    const utils::Dynamic::Map& links() const { return links_; }

    // Decodes every link, or fails as a whole on the first that lacks a member, holds a member of
    // another kind or has fewer than three points or weights. Of two keys naming one layer the later
    // wins.
    Links toMap() const;

private:
    utils::Dynamic::Map links_;
};

} // namespace components
