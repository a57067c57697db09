// Binary FBX encoding of an fbx::Document: the file header, node records with typed properties,
// plain or zlib-compressed arrays, the closing null record and the footer.
#pragma once

#include "fbx/Node.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fbx {

// A binary FBX text that cannot be decoded; the message names the problem and its byte offset.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EncodeOptions {
    // Arrays of at least this many bytes are stored zlib-compressed; smaller ones as they are.
    std::size_t compressArraysFromBytes = 128;
};

// The 27-byte file header ("Kaydara FBX Binary  ", NUL, 0x1A, NUL, the version as uint32).
std::string encodeHeader(std::uint32_t version);

// One node record as it appears at the given absolute file offset (record offsets are absolute).
std::string encodeNode(const Node& node, std::uint32_t version, std::size_t fileOffset,
                       const EncodeOptions& options = {});

// The whole file: header, the top-level records, the null record and the footer.
std::string encodeBinary(const Document& document, const EncodeOptions& options = {});

// Reads a binary FBX text. Every size is checked against the bytes present before anything is
// allocated; damaged input raises FormatError. The footer after the top-level records is ignored.
Document decodeBinary(std::string_view bytes);

} // namespace fbx
