// The edge mesh the refinement measures against an image, with its precomputed visibility data:
// view cells on a subdivided icosphere around the object and distance bands, each holding the face
// types that hold for every camera in the cell and the faces, points and edges still to examine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace edges::detail {

namespace precalc {

struct IcosphereNode {
    std::array<std::uint32_t, 3> triangle{}; // vertex indices
    glm::vec3 normal{0.0f}; // plane normal of the triangle
    std::vector<std::shared_ptr<IcosphereNode>> children; // tile the triangle; empty at the finest level
};

struct Icosphere {
    std::vector<glm::vec3> vertices; // unit vectors
    // The finest triangles in lexicographic order; a view cell is a position in this list.
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::shared_ptr<IcosphereNode> root;
};

// The view cell (a position in `icosphere.faces`) that contains a direction, or the length of
// `faces` when no cell does.
std::size_t findFace(Icosphere const& icosphere, glm::vec3 const& direction);

// Places cameras in the frame of the precomputation; distances count in units of size / 2.
struct Centering {
    glm::mat4 centeringMatrix{1.0f};
    float size = 0.0f;

    // The view cell of the camera of a model-view matrix, as seen from the centre.
    std::size_t calcIcosphereFaceIdx(Icosphere const& icosphere, glm::mat4 const& modelView) const;
};

// Face type bits: 0xF0 marks a face whose orientation was tested, bit 0 that it faces the camera.
inline constexpr std::uint8_t FACE_TESTED = 0xF0;
inline constexpr std::uint8_t FACE_FRONT = 0x01;

// One distance band: per view cell, the face types and the faces, points and edges to examine.
struct FaceTypeChecker {
    std::vector<std::vector<std::uint8_t>> faceTypes;
    std::vector<std::vector<std::uint32_t>> facesToTest;
    std::vector<std::vector<std::uint32_t>> pointsToProject;
    std::vector<std::vector<std::uint32_t>> edgesToVisit;

    // Copies the cell's face types into `faceTypes` (sized by the caller; nothing is allocated).
    void loadFaceTypes(std::size_t cell, std::vector<std::uint8_t>& faceTypes) const;
};

// The three index lists of one evaluation; they refer into the composition.
struct VisitLists {
    std::vector<std::uint32_t> const* facesToTest = nullptr;
    std::vector<std::uint32_t> const* pointsToProject = nullptr;
    std::vector<std::uint32_t> const* edgesToVisit = nullptr;
};

struct FaceTypeCheckerComposition : Centering {
    Icosphere icosphere;
    std::vector<FaceTypeChecker> checkers; // distance bands, nearest first
    // Used when the camera is inside the precomputation's sphere.
    std::vector<std::uint32_t> allFaces;
    std::vector<std::uint32_t> allPoints;
    std::vector<std::uint32_t> allEdges;

    // Fills `faceTypes` (one byte per mesh face, sized by the caller) for the camera of `modelView`
    // and returns what remains to examine. A camera inside the sphere, or in a direction or band the
    // data holds nothing for, examines everything.
    VisitLists loadTypeMasksAndGetIndices(glm::mat4 const& modelView, std::vector<std::uint8_t>& faceTypes) const;
};

} // namespace precalc

// A point on each face and the face's outward normal, in model coordinates.
struct FacePlane {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

struct MeshEdge {
    std::uint32_t firstPoint = 0;
    std::uint32_t secondPoint = 0;
    std::uint32_t firstFace = 0;
    std::uint32_t secondFace = 0;
    bool sharp = false; // a crease that counts even when both faces face the camera
};

struct Mesh {
    std::vector<glm::vec3> points;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::vector<FacePlane> facePlanes; // one per face
    precalc::FaceTypeCheckerComposition precalc;
    std::vector<MeshEdge> edges;
};

} // namespace edges::detail
