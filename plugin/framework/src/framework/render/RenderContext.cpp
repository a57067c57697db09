// The render-context unit: the rendering worker and the render context manager's holder, made together
// on first touch and never destroyed.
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
} // namespace detail

namespace {

detail::RenderContextUnit& unit()
{
    static auto* const made = new detail::RenderContextUnit();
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
