// The texture basis of a face-model version: per point of its mesh a mean colour, M basis vectors and a
// flag of whether the basis covers the point; read from and written to texture-basis files.
#pragma once

#include "mw/model/DataFileCoding.h"
#include "mw/model/Secrets.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <vector>

namespace mw::model {

class TextureModel {
public:
    // V = the mask's length, M = the first entry's size. Throws std::invalid_argument when V is 0, when the
    // means or the mods have not V entries, or when the mods entries differ in size.
    TextureModel(std::vector<bool> const& mask, std::vector<glm::dvec3> const& means,
                 std::vector<std::vector<glm::dvec3>> const& mods);
    // Reads a texture-basis file of the expected size (V points, M basis vectors), with no lock, as
    // MFModel's files are read. Throws
    // wn::exceptions::ModelLoadingException (see readModel), and requireFiniteReach's for the file when
    // the basis's reach is above its limit.
    TextureModel(std::filesystem::path const& path, FieldSize const& expected,
                 FaceSecrets const& secrets = faceSecrets());

    // V and M of a texture-basis file, from its header alone. Throws wn::exceptions::ModelLoadingException
    // "failed to read texture model file" for a file that cannot be read or ends early, "invalid texture
    // model file header" for another magic.
    static FieldSize readFileSize(std::filesystem::path const& path, FaceSecrets const& secrets = faceSecrets());

    // Throws wn::exceptions::ModelLoadingException: "failed to read texture model file" for a stream that
    // fails or ends early, "invalid texture model file header" for another magic, V of 0 or a field that
    // the bytes could not hold, "texture model file does not match the face mesh" for V or M other than
    // expected, "invalid texture model file" for a mask shorter than V or a value that is not finite; the
    // cipher library's exception for a text that does not decipher.
    void readModel(std::istream& in, FieldSize const& expected, FaceSecrets const& secrets = faceSecrets());

    // Replaces the file's content (writeDataFile). Throws wn::exceptions::ModelLoadingException "failed to
    // write texture model file" when it cannot be written.
    void save(std::filesystem::path const& path, FaceSecrets const& secrets = faceSecrets()) const;

    std::vector<bool> const& getMask() const { return mask; }
    std::vector<glm::dvec3> getMeanStdVec() const;
    std::vector<std::vector<glm::dvec3>> getModsStdVec() const;

    // The largest magnitude a coordinate of a mean plus basis vectors weighted within [-1, 1] takes
    // (ModelReach.h).
    double reach() const;

    std::size_t pointsCount() const { return mask.size(); }
    std::size_t modsCount() const { return modsColumns; }

private:
    std::vector<bool> mask; // V bits
    std::vector<float> mean; // 3V: x, y, z per point
    std::vector<float> mods; // 3V × M, column-major
    std::size_t modsColumns = 0;
};

} // namespace mw::model
