// Binary FBX files of a face mesh for tests, written through the library's own FBX encoder: one mesh
// model connected to the root and one geometry connected to the model, as modelling tools write them.
#pragma once

#include "face_testing/FaceMesh.h"
#include "fbx/Node.h"

#include <cstdint>
#include <filesystem>

namespace face_testing {

enum class FbxNormalsMapping {
    ByPolygonVertex, // one normal per corner ("Direct")
    ByVertice, // one normal per point ("Direct"); needs `normalsPerPoint`
};

struct FaceMeshFbxOptions {
    std::uint32_t version = 7400; // 7400 (32-bit record offsets) or 7500 (64-bit)
    FbxNormalsMapping normalsMapping = FbxNormalsMapping::ByPolygonVertex;
    // UVs as a list of distinct values with a per-corner "UVIndex" ("IndexToDirect") instead of "Direct".
    bool uvsIndexToDirect = false;
    // Leaves the last index of the last polygon positive, so that polygon is never closed.
    bool leaveLastPolygonOpen = false;
    // Control points as 'f' arrays instead of 'd'.
    bool floatVertices = false;
};

fbx::Document faceMeshFbxDocument(FaceMeshData const& mesh, FaceMeshFbxOptions const& options = {});

// The geometry node of a document made by faceMeshFbxDocument, for tests that change it.
fbx::Node& faceMeshFbxGeometry(fbx::Document& document);

// Encodes the document (arrays of 128 bytes or more zlib-compressed) and writes it; throws on failure.
void writeFbxDocument(std::filesystem::path const& path, fbx::Document const& document);

void writeFaceMeshFbx(std::filesystem::path const& path, FaceMeshData const& mesh,
                      FaceMeshFbxOptions const& options = {});

} // namespace face_testing
