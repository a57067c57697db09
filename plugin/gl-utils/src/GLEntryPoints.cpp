// The entry-point table and its loader.
#include "opengl/GLEntryPoints.h"

#include "appkit/CGL.h"
#include "utils/Exceptions.h"

#include <string>

namespace opengl {
namespace {

template <class Entry>
bool load(Entry& entry)
{
    // The result is stored even when null; the return value tells loadGL whether the name was
    // found.
    entry.pointer = reinterpret_cast<typename Entry::Pointer>(appkit::openGLEntryPoint(entry.name));
    return entry.pointer != nullptr;
}

} // namespace

void entryPointNotLoaded(const char* name)
{
    throw utils::NullReferenceException("OpenGL entry point " + std::string(name) + " is not loaded.");
}

GLFunctions& glFunctions()
{
    // One table per process, filled by loadGL and read by the call wrappers.
    static GLFunctions table;
    return table;
}

bool loadGL()
{
    GLFunctions& table = glFunctions();
    bool complete = true;
// load comes before && so every entry is still looked up after one is missing; complete ends false
// if any is.
#define CORVANE_GL_LOAD_ENTRY(name, signature) complete = load(table.name) && complete;
    CORVANE_GL_ENTRY_POINTS(CORVANE_GL_LOAD_ENTRY)
#undef CORVANE_GL_LOAD_ENTRY
    return complete;
}

} // namespace opengl
