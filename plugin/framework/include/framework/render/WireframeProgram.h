// The program that draws a model's edges as wide, anti-aliased lines. The vertex stage places both
// ends of an edge, the geometry stage widens the edge into a screen-space quad with short caps, and
// the fragment stage feathers the quad's long sides, optionally discards what faces away from the
// camera and optionally lights the line with three point lights.
#pragma once

#include "framework/render/OverlayProgram.h"
#include "utils/ReferenceCounterResource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework {

class WireframeProgram : public OverlayProgram {
public:
    // The number of point lights the fragment stage sums.
    static constexpr std::int32_t lightCount = 3;
    // How far the caps reach past each end, as a fraction of uLineWidth.
    static constexpr float capsFraction = 0.5f;

    Uniform<opengl::GLBool> lit{*this, "lit"};
    Uniform<opengl::GLBool> backfaceCulling{*this, "backfaceCulling"};
    // In world space; specular is not used.
    Uniform<opengl::GLArray3<opengl::PointLight>> pointLights{*this, "pointLights"};
    // The size of the target in pixels; the GL viewport must be (0, 0) to this size.
    Uniform<opengl::GLVec2> uViewPort{*this, "uViewPort"};
    // Half the drawn width of a line, in pixels.
    Uniform<opengl::GLFloat> uLineWidth{*this, "uLineWidth"};

    // Builds the three texts; makes no GL call. Attributes: "vPos" and "vNorm" (model space), found by
    // name; draw the edges as GL lines.
    WireframeProgram();

private:
    std::string buildVertexText() const;
    std::string buildFragmentText() const;
    std::string buildGeometryText() const;
};

// The process-wide holder: the set-up job's use() makes and compiles the program, the tear-down
// job's last free() deletes it. Rendering worker only.
utils::ReferenceCounterResource<std::shared_ptr<WireframeProgram>>& wireframeProgram();

} // namespace framework
