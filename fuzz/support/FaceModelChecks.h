// What the face harnesses require of a model file that reads: every vertex, moved by mid-range arguments
// one at a time and all at once, and the base offset, stay finite.
#pragma once

#include "FuzzSupport.h"

#include "mw/model/MFModel.h"
#include "mw/model/ModsCompression.h"

#include <cmath>
#include <optional>
#include <vector>

namespace fuzz {

// `vertices`: the vertex count the reader was told to expect, where it was told one.
inline void checkFaceModel(const mw::model::MFModel& model, std::optional<std::size_t> vertices = std::nullopt)
{
    if (vertices)
        FUZZ_CHECK(model.verticesCount() == *vertices);
    const std::vector<double> args(model.argsCount(), 0.5);
    const std::vector<float> displacement = model.applyModelArgs(args);
    FUZZ_CHECK(displacement.size() == 3 * model.verticesCount());
    FUZZ_CHECK(mw::model::allFinite(displacement));
    for (std::size_t v = 0; v < model.verticesCount(); ++v) {
        const glm::dvec3 moved = model.apply(args, v, glm::dvec3(0.0));
        FUZZ_CHECK(std::isfinite(moved.x) && std::isfinite(moved.y) && std::isfinite(moved.z));
    }
    for (const glm::dvec3& offset : model.getBaseOffset()) {
        FUZZ_CHECK(std::isfinite(offset.x) && std::isfinite(offset.y) && std::isfinite(offset.z));
    }
}

} // namespace fuzz
