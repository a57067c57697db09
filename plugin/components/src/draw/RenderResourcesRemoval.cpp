// The replaceable removal of a geometry's render resources.
#include "components/draw/RenderResourcesRemoval.h"

namespace components::draw {

RenderResourcesRemoval& renderResourcesRemoval()
{
    static RenderResourcesRemoval* const removal = new RenderResourcesRemoval([](utils::Hash) {});
    return *removal;
}

} // namespace components::draw
