// One draw with an overlay program into the shared framebuffer, read back as the overlay reads it.
// Call inside the shared context on the rendering worker.
#pragma once

#include "math/Mat4F.h"
#include "opengl/GLEnums.h"
#include "opengl/Program.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rendertest {

// Vertex data of one attribute, `components` floats a vertex.
struct Attribute {
    std::string name;
    std::int32_t components;
    bool normalized;
    std::vector<float> values;
};

// Sizes the shared framebuffer to width x height, clears it to transparent black, makes the program
// current and lets `setUniforms` write its uniforms, draws the attributes' vertices as `mode` with
// the overlay's blending (or none) and no depth test, and returns the BGRA bytes, row 0 at the
// bottom. The attributes are looked up by name on the program.
std::vector<std::uint8_t> drawAndRead(const opengl::Program& program, opengl::Primitive mode,
                                      const std::vector<Attribute>& attributes, std::int32_t width, std::int32_t height,
                                      bool blending, const std::function<void()>& setUniforms);

// The viewport matrix of a width x height target whose positions are given in pixels: pixel (0, 0) is
// the bottom-left corner of the window, z passes unchanged.
math::Mat4F pixelsToClip(std::int32_t width, std::int32_t height);

} // namespace rendertest
