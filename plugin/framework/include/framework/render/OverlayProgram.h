// The base of the overlay's three GLSL programs: the uniforms they share, the five matrices that
// place a model-space position in clip space and the colour, and the text of that placement.
#pragma once

#include "opengl/Program.h"

#include <memory>
#include <string>
#include <string_view>

namespace framework {

class OverlayProgram : public opengl::Program {
public:
    // Clip position = viewport * ae * projection * view * model * (position, 1): model applies first.
    Uniform<opengl::GLMat4> viewport{*this, "viewport"};
    Uniform<opengl::GLMat4> ae{*this, "ae"};
    Uniform<opengl::GLMat4> projection{*this, "projection"};
    Uniform<opengl::GLMat4> view{*this, "view"};
    Uniform<opengl::GLMat4> model{*this, "model"};
    // Red, green, blue and alpha.
    Uniform<opengl::GLVec4> color{*this, "color"};

protected:
    // The declarations of the five matrices in chain order, one a line behind `indent`.
    std::string matrixDeclarations(std::string_view indent) const;
    // The GLSL expression of the clip position of the vec3 `position`.
    std::string clipPosition(std::string_view position) const;
};

} // namespace framework
