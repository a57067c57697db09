// Stored argument texts made for the tests: the raw form of the oldest versions, a written text with one
// value replaced, the values around a limit that a reader takes or refuses, and what the face read from
// them must be.
#pragma once

#include "mw/model/Scrambler.h"
#include "mw/pt/ModelArgsAnimatedStorage.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/geo/Geo.h"
#include "wn/utils/GeoDrawing.h"

#include <boost/algorithm/hex.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace stored_arguments {

// Raw values scrambled into hex, as texts of versions before 233 stored them (no counts).
inline std::string globalOnlyText(std::vector<double> const& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(values[i]);
        for (int b = 0; b < 8; ++b) {
            bytes[8 * i + b] = std::uint8_t(bits >> (8 * b));
        }
    }
    mw::model::encodeModel(bytes.data(), bytes.size());
    std::string text;
    boost::algorithm::hex(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

// The storage's text with the value at `index` (global arguments first) of its key at `time` replaced:
// as long as the text it was written as.
inline std::string withValue(mw::pt::ModelArgsAnimatedStorage storage, double time, std::size_t index, double value)
{
    mw::model::FaceModelArgs args = storage.keys().at(time);
    args[index] = value;
    storage.setModelArgsAt(time, args);
    return storage.serialize();
}

struct LimitCase {
    double value;
    bool read; // whether a stored argument may hold it
};

// Values far beyond any limit, not finite, just beyond `limit` either way, and at it.
inline std::vector<LimitCase> casesAround(double limit)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double beyond = std::nextafter(limit, infinity);
    return {
        {3e38, false},
        {-3e38, false},
        {1e30, false},
        {std::numeric_limits<double>::max(), false},
        {infinity, false},
        {-infinity, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {beyond, false},
        {-beyond, false},
        {limit, true},
        {-limit, true},
    };
}

// Every vertex finite, and so the normals made for drawing, which cross edges and divide by a length,
// and the pose that centres the face before the camera, which multiplies its sizes with the focal length.
inline bool faceIsFinite(wn::geo::Geo const& face, glm::mat4 const& projection)
{
    const auto finite = [](glm::vec3 const& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    if (!std::all_of(face.pBegin(), face.pEnd(), finite)) {
        return false;
    }
    const std::vector<glm::vec3> normals = wn::utils::getOrGeneratePointBasedNormals(face);
    if (!std::all_of(normals.begin(), normals.end(), finite)) {
        return false;
    }
    const glm::mat4 centred = wn::detail::centerModelMat(face, projection, glm::mat4(1.0f));
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (!std::isfinite(centred[column][row])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace stored_arguments
