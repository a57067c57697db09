// The shared context and framebuffer holders, made together on first touch and never destroyed.
#include "framework/render/SharedGLResources.h"

#include "opengl/GL.h"

#include <vector>

namespace opengl {
namespace {

// Starting width and height, in pixels, of the shared framebuffer.
constexpr std::int32_t initialSize = 100;

// One framebuffer serves as both read and draw target: the colour renderbuffer is attached to
// both, the depth renderbuffer only to draw, and reading and drawing both go through colour
// attachment 0. Each target's status is checked before the framebuffer is returned. Needs the
// shared context current, as setUp provides.
Framebuffer createSharedFramebuffer()
{
    Framebuffer framebuffer;
    framebuffer.setSize(initialSize, initialSize);
    gl.BindFramebuffer(FramebufferTarget::GL_READ_FRAMEBUFFER, framebuffer.framebuffer());
    gl.FramebufferRenderbuffer(FramebufferTarget::GL_READ_FRAMEBUFFER, Attachment::GL_COLOR_ATTACHMENT0,
                               framebuffer.colorRenderbuffer());
    gl.BindFramebuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, framebuffer.framebuffer());
    gl.FramebufferRenderbuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, Attachment::GL_COLOR_ATTACHMENT0,
                               framebuffer.colorRenderbuffer());
    gl.FramebufferRenderbuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, Attachment::GL_DEPTH_ATTACHMENT,
                               framebuffer.depthRenderbuffer());
    gl.ReadBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0);
    gl.DrawBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0);
    Framebuffer::checkFramebufferStatus(FramebufferTarget::GL_READ_FRAMEBUFFER);
    Framebuffer::checkFramebufferStatus(FramebufferTarget::GL_DRAW_FRAMEBUFFER);
    return framebuffer;
}

void releaseSharedFramebuffer(const Framebuffer& framebuffer)
{
    // Both targets are unbound before the objects they point at are deleted.
    gl.BindFramebuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, std::nullopt);
    gl.BindFramebuffer(FramebufferTarget::GL_READ_FRAMEBUFFER, std::nullopt);
    gl.DeleteRenderbuffers({framebuffer.colorRenderbuffer(), framebuffer.depthRenderbuffer()});
    gl.DeleteFramebuffers({framebuffer.framebuffer()});
}

struct SharedResourcesUnit {
    // Its release step leaves the context untouched.
    utils::ReferenceCounterResource<std::shared_ptr<OpenGLContext>> context{
        [] { return std::make_shared<OpenGLContext>(); }, [](std::shared_ptr<OpenGLContext>&) {}};
    // The framebuffer is made by createSharedFramebuffer and given back through
    // releaseSharedFramebuffer, both with the context current.
    utils::ReferenceCounterResource<Framebuffer> framebuffer{createSharedFramebuffer, releaseSharedFramebuffer};
};

SharedResourcesUnit& unit()
{
    // Made on the heap and never deleted, so the holders outlive every static destroyed at exit.
    static auto* const made = new SharedResourcesUnit();
    return *made;
}

} // namespace

utils::ReferenceCounterResource<std::shared_ptr<OpenGLContext>>& sharedGLContext()
{
    return unit().context;
}

utils::ReferenceCounterResource<Framebuffer>& sharedFramebuffer()
{
    return unit().framebuffer;
}

} // namespace opengl
