// Deleting GL names in the context that made them.
#include "ContextBoundNames.h"

#include "opengl/CheckedCall.h"

namespace opengl::detail {

appkit::CGLContextObj currentContext()
{
    return appkit::CGLGetCurrentContext();
}

void deleteInItsContext(appkit::CGLContextObj context, const std::string& name, const std::function<void()>& deleteName)
{
    if (!context || appkit::CGLGetCurrentContext() != context) {
        glLogger().error("Can't delete " + name + " outside its OpenGL context.");
        return;
    }
    deleteName();
}

} // namespace opengl::detail
