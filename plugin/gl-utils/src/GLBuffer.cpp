// Buffer names on a lifetime and their data uploads.
#include "opengl/GLBuffer.h"

#include "ContextBoundNames.h"

#include <vector>

namespace opengl {

// The deleter keeps the context that was current when the buffer was made and deletes only there.
// Buffer 5 ending elsewhere logs "Can't delete GLBufferID(id=5) outside its OpenGL context." and
// stays alive.
GLBuffer::GLBuffer(const utils::Lifetime& lifetime, GLBufferKind kind)
    : kind_(kind), id_(lifetime.allocate([] { return gl.GenBuffers(1).front(); },
                                         [context = detail::currentContext()](GLBufferID id) {
                                             detail::deleteInItsContext(context, id.toString(), [id] {
                                                 gl.DeleteBuffers(std::vector<GLBufferID>{id});
                                             });
                                         }))
{}

// GL copies size bytes from data into the buffer bound to kind_'s target, with memoryType as the
// usage hint.
void GLBuffer::Access::setData(const void* data, std::int64_t size, GLMemoryType memoryType) const
{
    gl.BufferData(kind_, size, data, memoryType);
}

void GLBuffer::Access::setData(std::span<const float> values, GLMemoryType memoryType) const
{
    // size_bytes counts bytes, not elements: three floats give 12, and four uint32 values give 16.
    setData(values.data(), static_cast<std::int64_t>(values.size_bytes()), memoryType);
}

void GLBuffer::Access::setData(std::span<const std::uint32_t> values, GLMemoryType memoryType) const
{
    setData(values.data(), static_cast<std::int64_t>(values.size_bytes()), memoryType);
}

} // namespace opengl
