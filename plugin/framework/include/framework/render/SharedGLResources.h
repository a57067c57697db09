// The OpenGL context and the off-screen framebuffer that every effect instance draws with: one each
// per process, in reference-counted holders that only the rendering worker touches.
#pragma once

#include "opengl/Framebuffer.h"
#include "opengl/OpenGLContext.h"
#include "utils/ReferenceCounterResource.h"

#include <memory>

namespace opengl {

// The first use() makes the context on the calling thread (the rendering worker), which alone can
// make it current from then on; the last free() drops the holder's reference, and the context goes
// when nothing refers to it any more.
utils::ReferenceCounterResource<std::shared_ptr<OpenGLContext>>& sharedGLContext();

// The first use() makes a 100 x 100 framebuffer and binds it to the read and the draw target with
// GL_COLOR_ATTACHMENT0 as read and draw buffer, where it stays: every later draw renders into it and
// reads back from it, resizing it to its own size. Fails with the incompleteness message when GL
// finds it incomplete. The last free() binds no framebuffer and deletes it. With the shared context
// current.
utils::ReferenceCounterResource<Framebuffer>& sharedFramebuffer();

} // namespace opengl
