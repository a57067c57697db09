// GL object names belong to the context that made them: in another context the same number is another
// object, or none. The holders of this layer therefore delete a name only while its own context is
// current on the calling thread; anywhere else the deletion is refused with a logged error, and the
// object lives on until its context goes.
#pragma once

#include "appkit/CGL.h"

#include <functional>
#include <string>

namespace opengl::detail {

// The context current on the calling thread, to keep beside a name made now.
appkit::CGLContextObj currentContext();

// Runs `deleteName` when `context` (the name's) is current on this thread; otherwise logs at Error
// "Can't delete <name> outside its OpenGL context." on the GL calls' logger and deletes nothing.
void deleteInItsContext(appkit::CGLContextObj context, const std::string& name,
                        const std::function<void()>& deleteName);

} // namespace opengl::detail
