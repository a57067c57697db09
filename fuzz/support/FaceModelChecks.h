// What the face harnesses require of a model file that reads: a finite base offset, and every vertex's
// displacement plus offset, for arguments at either end of their range and in between, all vertices at
// once and one at a time, within the limit of a part of a face (so finite).
#pragma once

#include "FuzzSupport.h"

#include "mw/model/MFModel.h"
#include "mw/model/ModelReach.h"
#include "mw/model/TextureModel.h"

#include <glm/vec3.hpp>

#include <cmath>
#include <optional>
#include <vector>

namespace fuzz {

// Arguments a face model is evaluated with: the ends of their range and a value in between.
inline constexpr double ARGUMENT_SAMPLES[] = {-1.0, 0.5, 1.0};

// Within the limit but for the rounding of single-precision sums; false for what is not a number.
inline bool withinPartLimit(double value)
{
    return std::abs(value) <= mw::model::MAX_PART_COORDINATE * (1.0 + 1e-5);
}

inline bool withinPartLimit(const glm::dvec3& point)
{
    return withinPartLimit(point.x) && withinPartLimit(point.y) && withinPartLimit(point.z);
}

// `vertices`: the vertex count the reader was told to expect, where it was told one.
inline void checkFaceModel(const mw::model::MFModel& model, std::optional<std::size_t> vertices = std::nullopt)
{
    if (vertices)
        FUZZ_CHECK(model.verticesCount() == *vertices);
    const std::vector<glm::dvec3> offsets = model.getBaseOffset();
    for (const glm::dvec3& offset : offsets) {
        FUZZ_CHECK(std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z));
    }
    for (const double value : ARGUMENT_SAMPLES) {
        const std::vector<double> args(model.argsCount(), value);
        const std::vector<float> displacement = model.applyModelArgs(args);
        FUZZ_CHECK(displacement.size() == 3 * model.verticesCount());
        for (std::size_t v = 0; v < model.verticesCount(); ++v) {
            const glm::dvec3 offset = offsets.empty() ? glm::dvec3(0.0) : offsets[v];
            FUZZ_CHECK(withinPartLimit(
                glm::dvec3(displacement[3 * v], displacement[3 * v + 1], displacement[3 * v + 2]) + offset));
            FUZZ_CHECK(withinPartLimit(model.apply(args, v, glm::dvec3(0.0))));
        }
    }
}

// The same of a texture basis of the expected size: each point's mean plus its basis vectors weighted
// alike.
inline void checkTextureBasis(const mw::model::TextureModel& basis, std::size_t points, std::size_t modsCount)
{
    FUZZ_CHECK(basis.pointsCount() == points && basis.modsCount() == modsCount);
    const std::vector<glm::dvec3> means = basis.getMeanStdVec();
    const std::vector<std::vector<glm::dvec3>> mods = basis.getModsStdVec();
    for (const double value : ARGUMENT_SAMPLES) {
        for (std::size_t v = 0; v < points; ++v) {
            glm::dvec3 point = means[v];
            for (const glm::dvec3& mod : mods[v]) {
                point += value * mod;
            }
            FUZZ_CHECK(withinPartLimit(point));
        }
    }
}

} // namespace fuzz
