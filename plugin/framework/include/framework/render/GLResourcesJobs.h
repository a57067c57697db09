// The jobs that make and release the shared GL resources on the rendering worker, and the one that
// drops a topology's cached GL objects. Each is queued and returns its future at once; posters that
// don't need to know when it ran drop the future (a failure is reported by the worker either way).
#pragma once

#include "utils/Hash.h"

#include <future>

namespace framework {

// Uses the shared context (the first use makes it on the worker), then inside it loads the GL entry
// points and uses the framebuffer, the wireframe, triangles and ignored-faces programs and the render
// context manager. The first failure ends the job: holders it did not reach stay as they were.
std::future<void> postGLResourcesSetUp();

// Inside the shared context, frees the render context manager, the ignored-faces, wireframe and
// triangles programs and the framebuffer, each only while it is in use, then frees the context. With
// no context held (nothing set up, or already torn down) it does nothing, so it may always be posted
// after a set-up, whether or not that succeeded.
std::future<void> postGLResourcesTearDown();

// Deletes the GL objects cached for the topology (a reloaded model file). Does nothing while no
// context or manager is held.
std::future<void> postRenderResourcesRemoval(utils::Hash topologyHash);

} // namespace framework
