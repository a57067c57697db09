// The removal of a geometry's render resources: queued on the rendering worker behind every drawing
// posted before it, never awaited.
#include "components/draw/RenderResourcesRemoval.h"

#include "components/draw/TriangulatedLayout.h"
#include "framework/render/GLResourcesJobs.h"
#include "framework/render/RenderingWorker.h"

namespace components::draw {
namespace {

// Drops the topology's GL objects and its surface-mask layout: a model file reloaded from the same
// path keeps its topology hash but may have other faces.
void removeOnRenderingWorker(utils::Hash topologyHash)
{
    framework::postRenderResourcesRemoval(topologyHash);
    framework::renderingWorker().post([topologyHash] { surfaceMaskIndexCache().remove(topologyHash); });
}

} // namespace

RenderResourcesRemoval& renderResourcesRemoval()
{
    static RenderResourcesRemoval* const removal = new RenderResourcesRemoval(removeOnRenderingWorker);
    return *removal;
}

} // namespace components::draw
