// The shared pieces of the overlay programs' texts.
#include "framework/render/OverlayProgram.h"

namespace framework {

std::string OverlayProgram::matrixDeclarations(std::string_view indent) const
{
    std::string text;
    for (const Uniform<opengl::GLMat4>* matrix : {&viewport, &ae, &projection, &view, &model}) {
        text += indent;
        text += declare(*matrix);
        text += '\n';
    }
    return text;
}

std::string OverlayProgram::clipPosition(std::string_view position) const
{
    return viewport.name() + " * " + ae.name() + " * " + projection.name() + " * " + view.name() + " * " +
        model.name() + " * vec4(" + std::string(position) + ", 1.0)";
}

} // namespace framework
