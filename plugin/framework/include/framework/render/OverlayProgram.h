// The base of the overlay's three GLSL programs: the uniforms they share (the five matrices that place
// a model-space position in clip space, and the colour), the text of that placement, and the texts
// each program builds once.
#pragma once

#include "opengl/Program.h"

#include <optional>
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

    std::string fragmentShaderText() const final { return fragmentText_; }
    std::optional<std::string> geometryShaderText() const final { return geometryText_; }
    std::string vertexShaderText() const final { return vertexText_; }

protected:
    // Each program gives its texts once, from its constructor.
    void setTexts(std::string vertex, std::string fragment, std::optional<std::string> geometry);

    // The declarations of the five matrices in chain order, one a line behind `indent`.
    std::string matrixDeclarations(std::string_view indent) const;
    // The GLSL expression of the clip position of the vec3 `position`.
    std::string clipPosition(std::string_view position) const;

private:
    std::string vertexText_;
    std::string fragmentText_;
    std::optional<std::string> geometryText_;
};

} // namespace framework
