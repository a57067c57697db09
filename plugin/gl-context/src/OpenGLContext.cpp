// Creating the context, and the save-switch-restore around every block.
#include "opengl/OpenGLContext.h"

#include "appkit/NSOpenGL.h"
#include "log/Logger.h"
#include "utils/Exceptions.h"

#include <array>
#include <cstdint>
#include <vector>

namespace opengl {
namespace {

// Closest policy, no recovery, alpha 8, colour 24, stencil 0, depth 24, OpenGL 4.1 core.
constexpr std::array<appkit::NSOpenGLPixelFormatAttribute, 12> pixelFormatAttributes = {
    appkit::NSOpenGLPFAClosestPolicy, appkit::NSOpenGLPFANoRecovery,
    appkit::NSOpenGLPFAAlphaSize,     8,
    appkit::NSOpenGLPFAColorSize,     24,
    appkit::NSOpenGLPFAStencilSize,   0,
    appkit::NSOpenGLPFADepthSize,     24,
    appkit::NSOpenGLPFAOpenGLProfile, appkit::NSOpenGLProfileVersion4_1Core,
};

const logging::Logger& contextLogger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.openGL");
    return logger;
}

} // namespace

const OpenGLContextRequired& OpenGLContextRequired::instance()
{
    // A single static token, so every block receives the same object, and only OpenGLContext can
    // reach it as a friend.
    static const OpenGLContextRequired token;
    return token;
}

OpenGLContext::OpenGLContext()
{
    // Filled by a failing platform call with its reason, which then ends up in the exception text.
    std::string error;
    {
        // The entries after the twelfth stay zero and end the list.
        std::vector<appkit::NSOpenGLPixelFormatAttribute> attributes(64, 0);
        std::copy(pixelFormatAttributes.begin(), pixelFormatAttributes.end(), attributes.begin());
        const auto format = appkit::NSOpenGLPixelFormat::initWithAttributes(attributes.data(), &error);
        if (!format) {
            throw utils::IllegalStateException("Can't create OpenGL pixel format: " + error);
        }
        // The pixel format is needed only to make the context, and its scope ends with this block.
        context_ = appkit::NSOpenGLContext::initWithFormat(*format, nullptr, &error);
    }
    if (!context_) {
        throw utils::IllegalStateException("Can't create OpenGL context: " + error);
    }
    // The CGL handle is kept so that with can check that the platform's current CGL context really
    // is this one.
    cglContext_ = context_->cglContextObj();
    if (!cglContext_) {
        throw utils::IllegalStateException("Can't create OpenGL context: no CGL context");
    }
    // with compares against this id and refuses every other thread.
    thread_ = std::this_thread::get_id();
}

void OpenGLContext::with(const std::function<void(const OpenGLContextRequired&)>& block) const
{
    if (thread_ != std::this_thread::get_id()) {
        throw utils::IllegalStateException("Can't use OpenGL context on another thread.");
    }
    // Both the NS context and the raw CGL context are saved because the two can disagree; restore
    // puts each one back.
    const std::shared_ptr<appkit::NSOpenGLContext> previousContext = appkit::NSOpenGLContext::currentContext();
    const appkit::CGLContextObj previousCGL = appkit::CGLGetCurrentContext();

    context_->makeCurrentContext();
    if (appkit::CGLGetCurrentContext() != cglContext_) {
        contextLogger().warn("CGL is different after setting NSOpenGLContext.");
        appkit::CGLSetCurrentContext(cglContext_);
    }

    const auto restore = [&] {
        // With no previous NS context nothing is made current here; the CGL check then finds this
        // context still current, resets it to the saved value (null) and warns, which happens
        // after each outermost call made with nothing current.
        if (previousContext) {
            previousContext->makeCurrentContext();
        }
        if (appkit::CGLGetCurrentContext() != previousCGL) {
            contextLogger().warn("CGL is different after resetting NSOpenGLContext.");
            appkit::CGLSetCurrentContext(previousCGL);
        }
    };
    // restore runs on both paths; the catch puts the previous context back first and then rethrows
    // the block's own failure unchanged.
    try {
        block(OpenGLContextRequired::instance());
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

} // namespace opengl
