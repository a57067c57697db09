// Small helpers of the geometry tests: the lists of a mesh as plain vectors and bitwise comparison.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"

namespace wn::geo::testing {

inline std::vector<glm::vec3> pointsOf(const Mesh& mesh)
{
    return {mesh.pBegin(), mesh.pEnd()};
}

inline std::vector<glm::vec3> normalsOf(const Mesh& mesh)
{
    return {mesh.nBegin(), mesh.nEnd()};
}

inline std::vector<glm::vec2> uvsOf(const Mesh& mesh)
{
    return {mesh.uvBegin(), mesh.uvEnd()};
}

inline std::vector<std::vector<std::uint32_t>> facesOf(const Mesh& mesh)
{
    std::vector<std::vector<std::uint32_t>> faces;
    for (std::size_t f = 0; f < mesh.facesCount(); ++f)
        faces.emplace_back(mesh.face(f).begin(), mesh.face(f).end());
    return faces;
}

// Same length and the same bytes (NaN payloads and the sign of zero included).
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Same lists bit for bit and the same attribute types.
inline bool sameMesh(const Mesh& a, const Mesh& b)
{
    return sameBits(pointsOf(a), pointsOf(b)) && facesOf(a) == facesOf(b) && sameBits(normalsOf(a), normalsOf(b)) &&
        sameBits(uvsOf(a), uvsOf(b)) && a.normalsAttribute() == b.normalsAttribute() &&
        a.uvsAttribute() == b.uvsAttribute();
}

} // namespace wn::geo::testing
