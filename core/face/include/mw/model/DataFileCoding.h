// The building blocks of the face-model data files: scrambled 32-bit words, reads bounded by the bytes
// present, enciphered blocks and mods blocks (sizes, then the enciphered, compressed float field).
#pragma once

#include "mw/model/Secrets.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::model {

// A little-endian 32-bit word passed alone through the scrambler.
void appendScrambledWord(std::string& out, std::uint32_t value, ScramblerConstants const& constants);
// Empty when the stream cannot supply four more bytes.
std::optional<std::uint32_t> readScrambledWord(std::istream& in, ScramblerConstants const& constants);

// Exactly `count` bytes, appended to `out` only as they arrive, so a hostile count allocates no more than
// the stream holds. False when the stream ends first.
bool readExactly(std::istream& in, std::uint64_t count, std::string& out);

// Calls `read` with the file opened for binary reading. A file that cannot be opened gives a failed stream.
// No lock is taken: files that others read while they change are written under a name of their own and
// renamed once whole (wn/utils/PublishedFile.h).
void readDataFile(std::filesystem::path const& path, std::function<void(std::istream&)> const& read);
// Replaces the file's content; false when it cannot be written. Nothing is left beside the file.
bool writeDataFile(std::filesystem::path const& path, std::string const& bytes);

// An enciphered block: a scrambled length n, then n bytes of cipher text; the result is the plain text.
// Throws wn::exceptions::ModelLoadingException "failed to read model file" when the stream ends first,
// and the cipher library's exception for a text that does not decipher.
std::string readEncrypted(std::istream& in, FaceSecrets const& secrets = faceSecrets());

// The float field of a mods block: V vertices of M mods each, element (v·M + j)·3 + c for coordinate c
// of mod j at vertex v.
struct ModsField {
    std::uint32_t vertices = 0;
    std::uint32_t modsPerVertex = 0;
    std::vector<float> values;
};

// The size of a field as its reader knows it before anything is deciphered: V, the points of the mesh it
// belongs to, and M where another file fixes it. A compressed field of zeros costs one bit per 16 floats,
// so a few bytes can claim gigabytes: a field of another size is refused before it is decoded.
struct FieldSize {
    std::uint32_t vertices = 0;
    std::optional<std::uint32_t> modsPerVertex;
};

// Whether V and M fit `expected`.
bool fieldSizeFits(FieldSize const& expected, std::uint32_t vertices, std::uint32_t modsPerVertex);

// V, M and C as scrambled words, then C bytes of cipher text of the field compressed with nx = 3·M,
// ny = V at MODS_TOLERANCE. Throws std::invalid_argument for V or M of 0 or a value count other than 3·V·M.
std::string modsBlock(ModsField const& field, FaceSecrets const& secrets = faceSecrets());

// V and M of a mods block, read and the stream left after them. Throws
// wn::exceptions::ModelLoadingException "failed to read model file" when the stream ends first.
FieldSize readModsBlockSize(std::istream& in, FaceSecrets const& secrets = faceSecrets());

// Reads one mods block of the expected size. Throws wn::exceptions::ModelLoadingException: "failed to
// read model file" when the stream ends first, "model file does not match the face mesh" for V or M other
// than expected, "invalid model file header" for V or M of 0, a field above 1 GiB, or more 4 × 4 blocks
// than the compressed bytes could hold, "invalid model file" for a field that decodes to a value that is not
// finite; the cipher library's exception for a text that does not decipher.
ModsField readModsBlock(std::istream& in, FieldSize const& expected, FaceSecrets const& secrets = faceSecrets());

} // namespace mw::model
