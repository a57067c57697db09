// The built-in parametric primitives: plane, cylinder, sphere and box.
//
// Each is one mesh with one normal and one UV per point. Pins refer to points by index, so the point
// order, face order and every coordinate are fixed: building a primitive twice with the same
// arguments gives the same lists bit for bit. Segment counts are expected to be at least 1 (the
// sphere's vSegments at least 3); arguments are not checked.
#pragma once

#include <cstdint>

#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"

namespace wn::geo {

// In the plane z = 0, facing +z, centred at the origin; u runs along x, v along y.
Mesh createPlaneMesh(std::uint64_t xSegments, std::uint64_t ySegments, float width, float height);
// Axis along y, centred at the origin; rSegments around, vSegments along the height; with both caps.
Mesh createCylinderMesh(std::uint64_t rSegments, std::uint64_t vSegments, float radius, float height);
// Poles on the y axis, centred at the origin; rSegments around, vSegments from pole to pole.
Mesh createSphereMesh(std::uint64_t rSegments, std::uint64_t vSegments, float radius);
// Centred at the origin: width along x, height along y, depth along z; six separate grids.
Mesh createCubeMesh(std::uint64_t xSegments, std::uint64_t ySegments, std::uint64_t zSegments, float width,
                    float height, float depth);

// The same primitives as geometries of one mesh.
Geo createPlaneGeo(std::uint64_t xSegments, std::uint64_t ySegments, float width, float height);
Geo createCylinderGeo(std::uint64_t rSegments, std::uint64_t vSegments, float radius, float height);
Geo createSphereGeo(std::uint64_t rSegments, std::uint64_t vSegments, float radius);
Geo createCubeGeo(std::uint64_t xSegments, std::uint64_t ySegments, std::uint64_t zSegments, float width, float height,
                  float depth);

} // namespace wn::geo
