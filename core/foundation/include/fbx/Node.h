// In-memory form of an FBX document: a list of named node records, each with typed properties and
// nested nodes. The binary encoding of this form lives in fbx/Binary.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fbx {

// Raw bytes, stored with the type code 'R' (the 'S' code holds text in a std::string).
struct Bytes {
    std::vector<std::uint8_t> data;
    bool operator==(const Bytes&) const = default;
};

// One typed property value. Scalars: 'C' bool, 'Y' int16, 'I' int32, 'L' int64, 'F' float,
// 'D' double; 'S' text, 'R' raw bytes; arrays: 'b' bool, 'i' int32, 'l' int64, 'f' float, 'd' double.
using Property =
    std::variant<bool, std::int16_t, std::int32_t, std::int64_t, float, double, std::string, Bytes, std::vector<bool>,
                 std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<float>, std::vector<double>>;

// The type code the binary form stores for a property.
char typeCode(const Property& property);

struct Node {
    std::string name;
    std::vector<Property> properties;
    std::vector<Node> children;
    // A node with properties but no children is written without a nested block unless this is set
    // (readers tell "Name: a" from "Name: a {}" by that block). Nodes without properties always get one.
    bool blockWhenEmpty = false;

    // The first child of that name, or null.
    const Node* child(std::string_view childName) const;

    bool operator==(const Node&) const = default;
};

struct Document {
    // 7400 and below store 32-bit record offsets, 7500 and above 64-bit ones.
    std::uint32_t version = 7400;
    std::vector<Node> nodes;

    const Node* node(std::string_view nodeName) const;

    bool operator==(const Document&) const = default;
};

} // namespace fbx
