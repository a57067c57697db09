// The value records that describe one parametric primitive: sizes as 32-bit floats in the units of
// the size sliders, segment counts as 32-bit integers. Floats compare by bit pattern, so a record
// equals itself even with a NaN size, and 0.0 and -0.0 make two records.
#pragma once

#include "utils/Hash.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace solidwatch::components::geo {

struct PrimitiveDescription {
    struct Plane {
        float width = 0;
        float height = 0;
        std::int32_t xSegments = 0;
        std::int32_t ySegments = 0;

        friend bool operator==(const Plane& a, const Plane& b);
        std::int32_t hashCode() const;
        std::string toString() const;
    };

    struct Cube {
        float width = 0;
        float height = 0;
        float depth = 0;
        std::int32_t xSegments = 0;
        std::int32_t ySegments = 0;
        std::int32_t zSegments = 0;

        friend bool operator==(const Cube& a, const Cube& b);
        std::int32_t hashCode() const;
        std::string toString() const;
    };

    struct Sphere {
        float radius = 0;
        std::int32_t rSegments = 0;
        std::int32_t vSegments = 0;

        friend bool operator==(const Sphere& a, const Sphere& b);
        std::int32_t hashCode() const;
        std::string toString() const;
    };

    struct Cylinder {
        float radius = 0;
        float height = 0;
        std::int32_t rSegments = 0;
        std::int32_t vSegments = 0;

        friend bool operator==(const Cylinder& a, const Cylinder& b);
        std::int32_t hashCode() const;
        std::string toString() const;
    };

    // One flag per head mask, in the core's mask order.
    struct Head {
        float sizeWidth = 0;
        float sizeHeight = 0;
        float sizeDepth = 0;
        std::vector<bool> maskSettings;

        friend bool operator==(const Head& a, const Head& b);
        std::int32_t hashCode() const;
        std::string toString() const;
    };

    using Any = std::variant<Plane, Cube, Sphere, Cylinder, Head>;
};

// What identifies a primitive's build: the topology (kind and segment counts) and, on top of it, the
// sizes. The geometry hash keys the primitive cache.
struct PrimitiveKey {
    std::string topologyText;
    utils::Hash topologyHash;
    std::string geometryText;
    utils::Hash geometryHash;
};

// "plane-10-10", "Hash(hash=841071068)-100.0-100.0" and their text hashes.
PrimitiveKey keyOf(const PrimitiveDescription::Plane& plane);
PrimitiveKey keyOf(const PrimitiveDescription::Cube& cube);
// The vertical count comes first: "sphere-<v>-<r>".
PrimitiveKey keyOf(const PrimitiveDescription::Sphere& sphere);
// The radial count comes first: "cylinder-<r>-<v>"; sizes radius, then height.
PrimitiveKey keyOf(const PrimitiveDescription::Cylinder& cylinder);
// Every head is "head"; the geometry text ends with the three sizes and the mask list.
PrimitiveKey keyOf(const PrimitiveDescription::Head& head);
PrimitiveKey keyOf(const PrimitiveDescription::Any& description);

} // namespace solidwatch::components::geo

template <>
struct std::hash<solidwatch::components::geo::PrimitiveDescription::Plane> : utils::HashCodeHasher {};
template <>
struct std::hash<solidwatch::components::geo::PrimitiveDescription::Cube> : utils::HashCodeHasher {};
template <>
struct std::hash<solidwatch::components::geo::PrimitiveDescription::Sphere> : utils::HashCodeHasher {};
template <>
struct std::hash<solidwatch::components::geo::PrimitiveDescription::Cylinder> : utils::HashCodeHasher {};
template <>
struct std::hash<solidwatch::components::geo::PrimitiveDescription::Head> : utils::HashCodeHasher {};
