// The off-screen framebuffer's storage and its completeness check.
#include "opengl/Framebuffer.h"

#include "opengl/GL.h"
#include "utils/Exceptions.h"

#include <vector>

namespace opengl {

// The framebuffer name is generated before the body runs; if that fails, nothing was made and the
// failure passes on as it is. The renderbuffers come after it, so their failure can release the
// framebuffer name.
Framebuffer::Framebuffer() : framebuffer_(gl.GenFramebuffers(1).front())
{
    std::vector<RenderbufferID> renderbuffers;
    try {
        renderbuffers = gl.GenRenderbuffers(2);
    } catch (...) {
        // No owner will ever delete the framebuffer name: it goes here, and the first failure is raised.
        try {
            gl.DeleteFramebuffers({framebuffer_});
        } catch (...) {}
        throw;
    }
    // Both names come from one call for two: the first holds colour, the second depth. They get no
    // storage until setSize.
    colorRenderbuffer_ = renderbuffers[0];
    depthRenderbuffer_ = renderbuffers[1];
}

void Framebuffer::setSize(std::int32_t width, std::int32_t height)
{
    // Asking for the current size makes no GL call, so a caller may pass the view size every
    // frame.
    if (width == width_ && height == height_) {
        return;
    }
    width_ = width;
    height_ = height;
    // The new size is recorded before the GL calls. On failure it is reset to -1 by -1, so a later
    // setSize with a real size does not match it and retries the storage.
    try {
        // RenderbufferStorage sizes whichever renderbuffer is bound, hence each bind before it;
        // the final bind leaves none bound.
        gl.BindRenderbuffer(colorRenderbuffer_);
        gl.RenderbufferStorage(InternalFormat::GL_RGBA32F, width, height);
        gl.BindRenderbuffer(depthRenderbuffer_);
        gl.RenderbufferStorage(InternalFormat::GL_DEPTH_COMPONENT24, width, height);
        gl.BindRenderbuffer(std::nullopt);
    } catch (...) {
        width_ = -1;
        height_ = -1;
        throw;
    }
}

void Framebuffer::checkFramebufferStatus(FramebufferTarget target)
{
    switch (gl.CheckFramebufferStatus(target)) {
    case FramebufferCheckStatus::GL_FRAMEBUFFER_COMPLETE:
        return;
    case FramebufferCheckStatus::GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        throw utils::IllegalStateException("Framebuffer incomplete attachment!");
    case FramebufferCheckStatus::GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        throw utils::IllegalStateException("Framebuffer incomplete, missing attachment!");
    case FramebufferCheckStatus::GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        throw utils::IllegalStateException("Framebuffer incomplete, missing draw buffer!");
    case FramebufferCheckStatus::GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        throw utils::IllegalStateException("Framebuffer incomplete, missing read buffer!");
    case FramebufferCheckStatus::GL_FRAMEBUFFER_UNSUPPORTED:
        throw utils::IllegalStateException("Unsupported framebuffer format!");
    }
    // Reached only for a status the switch has no case for.
    utils::invalidEnum();
}

} // namespace opengl
