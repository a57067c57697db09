// Vertex-array names on a lifetime.
#include "opengl/GLVertexArray.h"

#include "ContextBoundNames.h"

#include <vector>

namespace opengl {

// Makes one vertex-array name. The deleter captures the context that is current at construction,
// so the name is later deleted in that context rather than in whichever context is current then.
GLVertexArray::GLVertexArray(const utils::Lifetime& lifetime)
    : id_(lifetime.allocate([] { return gl.GenVertexArrays(1).front(); },
                            [context = detail::currentContext()](GLVertexArrayID id) {
                                detail::deleteInItsContext(context, id.toString(), [id] {
                                    gl.DeleteVertexArrays(std::vector<GLVertexArrayID>{id});
                                });
                            }))
{}

} // namespace opengl
