// Programs for the tests: one with texts given at construction, and one with a uniform of every kind
// that draws 2-D positions.
#pragma once

#include "opengl/Program.h"

#include <optional>
#include <string>
#include <utility>

namespace gltest {

class TextProgram : public opengl::Program {
public:
    TextProgram(std::string vertex, std::string fragment, std::optional<std::string> geometry = std::nullopt)
        : vertex_(std::move(vertex)), fragment_(std::move(fragment)), geometry_(std::move(geometry))
    {}

    std::string fragmentShaderText() const override { return fragment_; }
    std::optional<std::string> geometryShaderText() const override { return geometry_; }
    std::string vertexShaderText() const override { return vertex_; }

private:
    std::string vertex_;
    std::string fragment_;
    std::optional<std::string> geometry_;
};

// Texts of a program that compiles and links, with and without a geometry stage.
extern const char* const passVertexText;
extern const char* const whiteFragmentText;
extern const char* const passGeometryText;

// Draws the attribute `position` at model * (position + shift). A fragment is
// (pointLights[1].diffuse, pointLights[1].constant) when `lit`, else (color.rgb * brightness, color.a).
class LitProgram : public opengl::Program {
public:
    Uniform<opengl::GLMat4> model{*this, "model"};
    Uniform<opengl::GLVec2> shift{*this, "shift"};
    Uniform<opengl::GLArray3<opengl::PointLight>> pointLights{*this, "pointLights"};
    Uniform<opengl::GLBool> lit{*this, "lit"};
    Uniform<opengl::GLVec4> color{*this, "color"};
    Uniform<opengl::GLFloat> brightness{*this, "brightness"};
    // No such uniform in the GLSL.
    Uniform<opengl::GLVec3> missing{*this, "missing"};

    std::string fragmentShaderText() const override;
    std::optional<std::string> geometryShaderText() const override { return std::nullopt; }
    std::string vertexShaderText() const override;
};

} // namespace gltest
