// The shared pieces of the overlay programs' texts.
#include "framework/render/OverlayProgram.h"

#include <utility>

namespace framework {

// Only stores the texts; nothing here checks them.
void OverlayProgram::setTexts(std::string vertex, std::string fragment, std::optional<std::string> geometry)
{
    vertexText_ = std::move(vertex);
    fragmentText_ = std::move(fragment);
    geometryText_ = std::move(geometry);
}

std::string OverlayProgram::matrixDeclarations(std::string_view indent) const
{
    std::string text;
    // Declared in the same order the matrices are multiplied in clipPosition.
    for (const Uniform<opengl::GLMat4>* matrix : {&viewport, &ae, &projection, &view, &model}) {
        text += indent;
        text += declare(*matrix);
        text += '\n';
    }
    return text;
}

// Model applies first and viewport last: "vPos" gives viewport * ae * projection * view * model *
// vec4(vPos, 1.0), each matrix written by its uniform's name.
std::string OverlayProgram::clipPosition(std::string_view position) const
{
    return viewport.name() + " * " + ae.name() + " * " + projection.name() + " * " + view.name() + " * " +
        model.name() + " * vec4(" + std::string(position) + ", 1.0)";
}

} // namespace framework
