// A GL buffer object of one kind whose name lives as long as a utils::Lifetime: generated when the
// buffer is made, deleted when the lifetime terminates (on the context's thread, inside
// OpenGLContext::with, like every use). A lifetime that ends while another context, or none, is
// current deletes nothing: the refusal is logged as an error.
#pragma once

#include "opengl/GL.h"
#include "opengl/GLEnums.h"
#include "opengl/GLNames.h"
#include "utils/Lifetime.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>

namespace opengl {

class GLBuffer {
public:
    // What a useBound block may do with the bound buffer.
    class Access {
    public:
        GLBufferID id() const { return id_; }

        // Replaces the buffer's whole store with `size` bytes from `data`.
        void setData(const void* data, std::int64_t size, GLMemoryType memoryType) const;
        // The same with the values' native bytes: count x 4 bytes. Lists of other element types
        // do not compile.
        void setData(std::span<const float> values, GLMemoryType memoryType) const;
        void setData(std::span<const std::uint32_t> values, GLMemoryType memoryType) const;

    private:
        friend class GLBuffer;
        Access(GLBufferKind kind, GLBufferID id) : kind_(kind), id_(id) {}

        GLBufferKind kind_;
        GLBufferID id_;
    };

    GLBuffer(const utils::Lifetime& lifetime, GLBufferKind kind);

    GLBufferKind kind() const { return kind_; }
    const utils::Allocated<GLBufferID>& id() const { return id_; }

    // Binds the buffer to its kind's target and runs `block`. The buffer stays bound afterwards,
    // whether the block returns or fails. A released buffer fails with "Resource has been already
    // released." before any GL call.
    template <std::invocable<const Access&> Block>
    void useBound(Block&& block) const
    {
        const GLBufferID bound = id_.resource();
        gl.BindBuffer(kind_, bound);
        std::invoke(std::forward<Block>(block), Access(kind_, bound));
    }

private:
    GLBufferKind kind_;
    utils::Allocated<GLBufferID> id_;
};

} // namespace opengl
