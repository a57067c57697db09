// Wavefront OBJ files of a face mesh for tests: "v", "vt" (UV layer 0), "vn" and "f p/t/n" statements,
// with a "g" statement wherever the polygon group changes. Floats are written in their shortest exact form.
#pragma once

#include "face_testing/FaceMesh.h"

#include <filesystem>
#include <string>

namespace face_testing {

std::string faceMeshObjText(FaceMeshData const& mesh);

// Writes the text; throws on failure.
void writeFaceMeshObj(std::filesystem::path const& path, FaceMeshData const& mesh);

} // namespace face_testing
