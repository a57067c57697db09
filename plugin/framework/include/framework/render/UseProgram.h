// Making the program an overlay program holder keeps the current one, for the draws and the vertex
// array set-ups that read or write its uniforms and attributes.
#pragma once

#include "opengl/GL.h"
#include "utils/Exceptions.h"
#include "utils/ReferenceCounterResource.h"

#include <memory>
#include <optional>

namespace framework {

// The holder's program, made current; an empty holder or a program that was never compiled is a
// null-reference failure. Rendering worker only, with the shared context current.
template <class P>
const P& useProgram(const utils::ReferenceCounterResource<std::shared_ptr<P>>& holder)
{
    const std::optional<std::shared_ptr<P>>& program = holder.resource();
    if (!program || !*program || !(*program)->programId()) {
        throw utils::NullReferenceException("The program holder holds no compiled program.");
    }
    opengl::gl.UseProgram(*(*program)->programId());
    return **program;
}

} // namespace framework
