// A GL vertex array object whose name lives as long as a utils::Lifetime: generated when the array is
// made, deleted when the lifetime terminates (on the context's thread, inside OpenGLContext::with,
// like every use). A lifetime that ends while another context, or none, is current deletes nothing:
// the refusal is logged as an error.
#pragma once

#include "opengl/GL.h"
#include "opengl/GLNames.h"
#include "utils/Lifetime.h"

#include <concepts>
#include <functional>

namespace opengl {

class GLVertexArray {
public:
    // What a useBound block sees: the bound name. Attributes are set through the GL calls.
    class Access {
    public:
        GLVertexArrayID id() const { return id_; }

    private:
        friend class GLVertexArray;
        explicit Access(GLVertexArrayID id) : id_(id) {}

        GLVertexArrayID id_;
    };

    explicit GLVertexArray(const utils::Lifetime& lifetime);

    const utils::Allocated<GLVertexArrayID>& id() const { return id_; }

    // Binds the vertex array, runs `block` and, when it returns, binds no vertex array. A failing
    // block's failure passes through with the array still bound. A released array fails with
    // "Resource has been already released." before any GL call.
    template <std::invocable<const Access&> Block>
    void useBound(Block&& block) const
    {
        const GLVertexArrayID bound = id_.resource();
        gl.BindVertexArray(bound);
        std::invoke(std::forward<Block>(block), Access(bound));
        gl.BindVertexArray(GLVertexArrayID::empty);
    }

private:
    utils::Allocated<GLVertexArrayID> id_;
};

} // namespace opengl
