// Shader texts of the test programs.
#include "TestPrograms.h"

namespace gltest {

const char* const passVertexText = R"(#version 410 core
in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";

const char* const whiteFragmentText = R"(#version 410 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Re-emits the three input vertices unchanged as one triangle, so adding this stage leaves the
// drawing exactly as the vertex stage placed it.
const char* const passGeometryText = R"(#version 410 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
void main()
{
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
)";

std::string LitProgram::vertexShaderText() const
{
    // The uniform declarations come from declare(), so their GLSL types follow the Uniform
    // members; the position is computed as model * (position + shift), the same steps placed()
    // repeats in the render tests.
    return "#version 410 core\n"
           "in vec2 position;\n" +
        declare(model) + "\n" + declare(shift) +
        "\n"
        "void main() { gl_Position = model * vec4(position + shift, 0.0, 1.0); }\n";
}

std::string LitProgram::fragmentShaderText() const
{
    // The PointLight struct must be defined before the array that uses it is declared. Index 1 is
    // read, so the lights at 0 and 2 differ from it and show whether the array was uploaded at the
    // right offsets.
    return "#version 410 core\n" + define<opengl::PointLight>() + "\n" + declare(pointLights) + "\n" + declare(lit) +
        "\n" + declare(color) + "\n" + declare(brightness) +
        "\n"
        "out vec4 fragColor;\n"
        "void main()\n"
        "{\n"
        "    PointLight light = pointLights[1];\n"
        "    fragColor = lit ? vec4(light.diffuse, light.constant) : vec4(color.rgb * brightness, color.a);\n"
        "}\n";
}

} // namespace gltest
