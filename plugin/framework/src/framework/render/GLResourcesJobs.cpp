// Set-up, tear-down and removal jobs.
#include "framework/render/GLResourcesJobs.h"

#include "framework/render/FillPrograms.h"
#include "framework/render/RenderContextManager.h"
#include "framework/render/RenderingWorker.h"
#include "framework/render/SharedGLResources.h"
#include "framework/render/WireframeProgram.h"
#include "opengl/GLEntryPoints.h"
#include "utils/Exceptions.h"

namespace framework {
namespace {

using opengl::OpenGLContextRequired;

// The held context, or none.
std::shared_ptr<opengl::OpenGLContext> heldContext()
{
    // An empty holder and a holder of a null pointer both give nullptr, so callers test a single
    // pointer.
    const auto& held = opengl::sharedGLContext().resource();
    return held ? *held : nullptr;
}

// A holder a failed set-up never reached is not in use, and its free() would refuse.
template <class T>
void freeIfUsed(utils::ReferenceCounterResource<T>& holder)
{
    if (holder.count() > 0) {
        holder.free();
    }
}

// Runs on the rendering worker. The context holder is used first so a context exists; inside it
// loadGL comes before any other GL call, and the framebuffer and programs are used before the
// manager, while tearDown frees the manager first and the framebuffer last.
void setUp()
{
    opengl::sharedGLContext().use();
    const std::shared_ptr<opengl::OpenGLContext> context = heldContext();
    if (!context) {
        throw utils::NullReferenceException("The shared OpenGL context holder holds no context.");
    }
    context->with([](const OpenGLContextRequired&) {
        // Entry points found or not: a missing one fails its first call.
        opengl::loadGL();
        opengl::sharedFramebuffer().use();
        wireframeProgram().use();
        trianglesProgram().use();
        ignoredFacesProgram().use();
        renderContextManager().use();
    });
}

// Without a held context there is nothing current to free GL objects in. The context holder itself
// is freed last, after the GL objects made in it.
void tearDown()
{
    const std::shared_ptr<opengl::OpenGLContext> context = heldContext();
    if (!context) {
        return;
    }
    context->with([](const OpenGLContextRequired&) {
        freeIfUsed(renderContextManager());
        freeIfUsed(ignoredFacesProgram());
        freeIfUsed(wireframeProgram());
        freeIfUsed(trianglesProgram());
        freeIfUsed(opengl::sharedFramebuffer());
    });
    opengl::sharedGLContext().free();
}

// A manager that was never made has cached nothing, so there is nothing to remove.
void removeRenderResources(utils::Hash topologyHash)
{
    const std::shared_ptr<opengl::OpenGLContext> context = heldContext();
    if (!context) {
        return;
    }
    context->with([&](const OpenGLContextRequired&) {
        if (const auto& manager = renderContextManager().resource()) {
            (*manager)->remove(topologyHash);
        }
    });
}

} // namespace

// Every job goes to the one rendering worker, so GL calls run on its thread; the caller waits on
// the returned future.
std::future<void> postGLResourcesSetUp()
{
    return renderingWorker().post(setUp);
}

std::future<void> postGLResourcesTearDown()
{
    return renderingWorker().post(tearDown);
}

std::future<void> postRenderResourcesRemoval(utils::Hash topologyHash)
{
    return renderingWorker().post(topologyHash, removeRenderResources);
}

} // namespace framework
