// Neural-network model files for tests: a tiny ONNX model written by hand, no ONNX package needed.
#pragma once

#include <filesystem>
#include <string>

namespace face_testing {

// A whole ONNX model of 65 bytes: IR version 7, opset 13 of the default domain, and a graph "g" with one
// Identity node from the float[1] input "x" to the output "y".
std::string identityOnnxModel();

// Writes base/nn/faces.dat and base/nn/landmarks.dat (creating the folder), enciphered with the
// library's configured neural-network key.
void writeNnModelFiles(std::filesystem::path const& base, std::string const& faces = identityOnnxModel(),
                       std::string const& landmarks = identityOnnxModel());

} // namespace face_testing
