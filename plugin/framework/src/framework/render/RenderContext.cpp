// The render-context unit: the rendering worker and the render context manager's holder, made together
// on first touch and never destroyed; its worker's thread ends when the library is unloaded.
#include "framework/render/RenderContextManager.h"
#include "framework/render/RenderingWorker.h"

namespace framework {

namespace detail {
struct RenderContextUnit {
    RenderingWorker worker;
    utils::ReferenceCounterResource<std::shared_ptr<RenderContextManager>> manager{
        [] { return std::make_shared<RenderContextManager>(); },
        [](std::shared_ptr<RenderContextManager>& made) { made->cache.clear(); }};
};
// Stops the worker as the library is unloaded or the process ends. Made right after the unit, it is
// destroyed before the statics the worker's jobs may use.
struct RenderingWorkerStop {
    RenderingWorker& worker;
    ~RenderingWorkerStop() { worker.stop(); }
};
} // namespace detail

namespace {

detail::RenderContextUnit& unit()
{
    static auto* const made = new detail::RenderContextUnit();
    static const detail::RenderingWorkerStop stop{made->worker};
    return *made;
}

} // namespace

RenderingWorker& renderingWorker()
{
    return unit().worker;
}

utils::ReferenceCounterResource<std::shared_ptr<RenderContextManager>>& renderContextManager()
{
    return unit().manager;
}

} // namespace framework
