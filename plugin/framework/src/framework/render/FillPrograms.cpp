// The fill programs' texts and holders.
#include "framework/render/FillPrograms.h"

#include "ProgramHolder.h"

namespace framework {

// Draws every triangle in one flat colour: the vertex stage only moves vPos through the matrix
// chain, the fragment stage writes the color uniform, and std::nullopt leaves the program without
// a geometry text.
TrianglesProgram::TrianglesProgram()
{
    // The texts keep their leading newline and four-space indent as written, so only whitespace
    // comes before #version; each uniform is declared in the stage that reads it.
    setTexts("\n"
             "    #version 330 core\n" +
                 matrixDeclarations("    ") +
                 "    in vec3 vPos;\n"
                 "\n"
                 "    void main() {\n"
                 "        gl_Position = " +
                 clipPosition("vPos") +
                 ";\n"
                 "    }\n",
             "\n"
             "    #version 330 core\n"
             "    " +
                 declare(color) +
                 "\n"
                 "    out vec4 FragColor;\n"
                 "\n"
                 "    void main() {\n"
                 "        FragColor = " +
                 color.name() +
                 ";\n"
                 "    }\n",
             std::nullopt);
}

// The colour is picked per vertex: vHighlightingEnabled above 0.1 keeps color as it is, anything
// else keeps its rgb with alpha 0. The float attribute is compared with a threshold, not tested
// for equality, so 1.0 gives the full colour and 0.0 a transparent one; the fragment stage writes
// the interpolated colorResult unchanged.
IgnoredFacesProgram::IgnoredFacesProgram()
{
    setTexts("\n"
             "    #version 330 core\n" +
                 matrixDeclarations("    ") + "    " + declare(color) +
                 "\n"
                 "    in vec3 vPos;\n"
                 "    in float vHighlightingEnabled;\n"
                 "    out vec4 colorResult;\n"
                 "\n"
                 "    void main() {\n"
                 "        gl_Position = " +
                 clipPosition("vPos") +
                 ";\n"
                 "        if (0.1 < vHighlightingEnabled) {\n"
                 "            colorResult = " +
                 color.name() +
                 ";\n"
                 "        } else {\n"
                 "            colorResult = vec4(" +
                 color.name() +
                 ".rgb, 0.0);\n"
                 "        }\n"
                 "    }\n",
             "\n"
             "    #version 330 core\n"
             "    in vec4 colorResult;\n"
             "    out vec4 FragColor;\n"
             "\n"
             "    void main() {\n"
             "        FragColor = colorResult;\n"
             "    }\n",
             std::nullopt);
}

// Each call returns the same holder, whose first use() builds and compiles the program.
utils::ReferenceCounterResource<std::shared_ptr<TrianglesProgram>>& trianglesProgram()
{
    return detail::programHolder<TrianglesProgram>();
}

utils::ReferenceCounterResource<std::shared_ptr<IgnoredFacesProgram>>& ignoredFacesProgram()
{
    return detail::programHolder<IgnoredFacesProgram>();
}

} // namespace framework
