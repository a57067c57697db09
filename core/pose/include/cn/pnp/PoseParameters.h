// The pose parameter vector of the rigid solvers and its conversions to and from model matrices.
//
// Entries 0-2 are the rotation (a Rodrigues vector, or Euler angles a, b, c with
// R = Rz(c) Ry(b) Rx(a)), entries 3-5 the translation, and an optional entry 6 the focal length in
// pixels. Fixed-degree-of-freedom flags are indexed alike (true = held); an empty list holds nothing.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>

namespace cn::pnp {

// True (Rodrigues vector) for an empty list or when the three rotation flags agree; false (Euler
// angles, so that single angles can be held) when they are mixed.
bool shouldUseRodrigues(const std::vector<bool>& fixedDoF);

namespace detail {

// The rigid model matrix of params[0..5], built in double precision.
glm::mat4 rotationTranslationVecToMatrix(const double* params, bool rodrigues);

// Writes out[0..5] for a model matrix. Scale is not represented and is lost. The Rodrigues form
// goes through cv::Rodrigues; the Euler form is the single-precision quaternion decomposition.
void matrixToRotationTranslationVec(const glm::mat4& model, bool rodrigues, double* out);

} // namespace detail
} // namespace cn::pnp
