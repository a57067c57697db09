// The plug-in's own OpenGL 4.1 core context. It belongs to the thread that made it: all GL work runs
// inside `with` on that thread, which makes the context current for one block and then restores
// whatever was current before.
#pragma once

#include "appkit/CGL.h"

#include <functional>
#include <memory>
#include <thread>

namespace appkit {
class NSOpenGLContext;
}

namespace opengl {

class OpenGLContext;

// Proof, handed to a block by OpenGLContext::with, that a context of this layer is current on this
// thread. One instance exists; only `with` hands it out.
class OpenGLContextRequired {
public:
    OpenGLContextRequired(const OpenGLContextRequired&) = delete;
    OpenGLContextRequired& operator=(const OpenGLContextRequired&) = delete;

private:
    friend class OpenGLContext;
    OpenGLContextRequired() = default;
    static const OpenGLContextRequired& instance();
};

class OpenGLContext {
public:
    // Makes the context on the calling thread without making it current. Fails with
    // utils::IllegalStateException "Can't create OpenGL pixel format: <reason>" or "Can't create
    // OpenGL context: <reason>", the reason naming the failing platform call and its error.
    OpenGLContext();

    OpenGLContext(const OpenGLContext&) = delete;
    OpenGLContext& operator=(const OpenGLContext&) = delete;

    // Runs `block` with this context current and then makes the previous context current again,
    // whether the block returned or failed. On any thread but the creating one it fails at once with
    // utils::IllegalStateException "Can't use OpenGL context on another thread.", touching nothing.
    void with(const std::function<void(const OpenGLContextRequired&)>& block) const;

    appkit::CGLContextObj cglContext() const { return cglContext_; }

private:
    std::shared_ptr<appkit::NSOpenGLContext> context_;
    appkit::CGLContextObj cglContext_ = nullptr;
    std::thread::id thread_;
};

} // namespace opengl
