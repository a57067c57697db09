// A minimal ONNX model in protobuf wire format, and its enciphered model files.
#include "face_testing/NnModels.h"

#include "nnholder/NnHolder.h"

#include <stdexcept>

namespace face_testing {

namespace {

// Every field and message here is shorter than 128 bytes, so each varint is a single byte.
std::string varintField(int number, int value)
{
    return {static_cast<char>(number << 3), static_cast<char>(value)};
}

std::string bytesField(int number, std::string const& body)
{
    if (body.size() >= 128) {
        throw std::logic_error("field too long for a one-byte length");
    }
    return std::string{static_cast<char>(number << 3 | 2), static_cast<char>(body.size())} + body;
}

// ValueInfoProto: name, and a TypeProto of a float tensor of shape [1].
std::string floatVectorOfOne(std::string const& name)
{
    const std::string shape = bytesField(1, varintField(1, 1)); // TensorShapeProto.dim { dim_value: 1 }
    const std::string tensor = varintField(1, 1) + bytesField(2, shape); // elem_type FLOAT, shape
    return bytesField(1, name) + bytesField(2, bytesField(1, tensor)); // name, type.tensor_type
}

} // namespace

std::string identityOnnxModel()
{
    const std::string node = bytesField(1, "x") + bytesField(2, "y") + bytesField(4, "Identity");
    const std::string graph = bytesField(1, node) + bytesField(2, "g") + bytesField(11, floatVectorOfOne("x")) +
        bytesField(12, floatVectorOfOne("y"));
    const std::string opset = bytesField(1, "") + varintField(2, 13);
    return varintField(1, 7) + bytesField(8, opset) + bytesField(7, graph);
}

void writeNnModelFiles(std::filesystem::path const& base, std::string const& faces, std::string const& landmarks)
{
    std::filesystem::create_directories(base / "nn");
    nnholder::detail::encryptModel(faces, nnholder::facesNnPath(base.string()));
    nnholder::detail::encryptModel(landmarks, nnholder::landmarksNnPath(base.string()));
}

} // namespace face_testing
