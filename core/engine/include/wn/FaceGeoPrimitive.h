// The head primitive: the face model's mid-poly mesh scaled along each axis, with a choice of its
// parts (masks). The model is loaded from the face-data folder on first use; a failed load throws what
// the loader throws and is tried again on the next call.
#pragma once

#include "mw/geo/HModelGeo.h"
#include "wn/geo/Geo.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace wn {

// The model's geometry with x, y and z multiplied by the three factors, keeping only the faces of the
// masks whose flag is set (flag i belongs to mask i; an empty list keeps every face).
geo::Geo generateFaceGeoPrimitive(std::vector<bool> const& flags, float width, float height, float depth);

// The extent of the unscaled model along x, y and z, computed once.
glm::vec3 getFaceGeoPrimitiveDefaultSizes();

std::size_t faceGeoPrimitiveMasksCount();

// The name of mask `index`; std::out_of_range at or beyond the mask count.
std::string faceGeoPrimitiveMaskName(std::size_t index);

namespace detail {
// The operations over a given model.
geo::Geo generateFaceGeoPrimitive(mw::geo::HModelGeo const& model, std::vector<bool> const& flags, float width,
                                  float height, float depth);
glm::vec3 faceGeoPrimitiveSizes(mw::geo::HModelGeo const& model);
std::string faceGeoPrimitiveMaskName(mw::geo::HModelGeo const& model, std::size_t index);
} // namespace detail

} // namespace wn
