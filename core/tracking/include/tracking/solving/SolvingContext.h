// The inputs of one rigid or rigged solve of a frame, copied from the pipeline and the client.
#pragma once

#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "ot/tracking/SmoothingCoeffs.h"
#include "solvers/Helper.h"
#include "tracking/FrameRange.h"
#include "tracking/PositionAndShape.h"

namespace tracking::solving {

struct SolvingContext {
    SolvingContext(frame_t previousFrame, frame_t frame, frame_t runFrom, frame_t runTo,
                   std::vector<PositionAndShape> previousPoses, std::vector<glm::mat4> previousProjections,
                   ot::tracking::SmoothingCoeffs penalties, std::vector<bool> fixedDoF, glm::mat4 const& view,
                   glm::mat4 const& projection, std::vector<solvers::Helper> helpers)
        : previousFrame(previousFrame), frame(frame), runFrom(runFrom), runTo(runTo),
          previousPoses(std::move(previousPoses)), previousProjections(std::move(previousProjections)),
          penalties(penalties), fixedDoF(std::move(fixedDoF)), view(view), projection(projection),
          helpers(std::move(helpers))
    {}

    frame_t previousFrame;
    frame_t frame;
    frame_t runFrom;
    frame_t runTo;
    std::vector<PositionAndShape> previousPoses; // oldest first, one or two
    std::vector<glm::mat4> previousProjections; // oldest first, with the poses
    ot::tracking::SmoothingCoeffs penalties;
    std::vector<bool> fixedDoF;
    glm::mat4 view;
    glm::mat4 projection;
    std::vector<solvers::Helper> helpers;
};

} // namespace tracking::solving
