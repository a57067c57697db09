// Rendering a frame's geometry into the processor's face-id image and wrapping the result.
#include "tracking/pipeline/GeoProcessor.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include <glm/matrix.hpp>

namespace tracking::pipeline {
namespace {

// Subtracts in 64 bits so extreme bounds cannot overflow: low = -2147483648 and high = 2147483647
// give 4294967295, which is above the int maximum and throws. A negative side (high below low)
// also throws, while a zero side passes.
int sideOf(std::int32_t low, std::int32_t high, char const* name)
{
    const std::int64_t side = static_cast<std::int64_t>(high) - static_cast<std::int64_t>(low);
    if (side < 0 || side > std::numeric_limits<int>::max())
        throw std::invalid_argument(std::string("GeoProcessor: image box of ") + name + " " + std::to_string(side));
    return static_cast<int>(side);
}

} // namespace

// Stores pointers to the renderer and the processor, so the result is valid only while the
// processor lives. Its rendered data is replaced by the processor's next doProcessing.
ProcessedGeo::ProcessedGeo(cn::render::IdsRenderer const& renderer, GeoProcessor const& processor,
                           wn::geo::FaceIdSet visibleFaceIds, std::unique_ptr<cn::scene::IdsMaskGeometer> geometer)
    : renderer(&renderer), owner(&processor), visible(std::move(visibleFaceIds)), picker(std::move(geometer))
{}

wn::math::AABBoxI ProcessedGeo::bbox2d() const
{
    // Reads the renderer's written box at call time, so once the processor renders again, this
    // reports the newer frame's box.
    cn::render::WrittenBox const& box = renderer->writtenBox();
    return {box.minX, box.minY, box.maxX, box.maxY};
}

// Only the box's width and height size the renderer; its origin is not kept.
GeoProcessor::GeoProcessor(wn::math::AABBoxI imageBox, wn::geo::FaceIdSet ignoredFaces, bool backFaceCulling)
    : ignored(std::move(ignoredFaces)), cull(backFaceCulling),
      renderer(sideOf(imageBox.x0, imageBox.x1, "width"), sideOf(imageBox.y0, imageBox.y1, "height"))
{}

ProcessedGeo GeoProcessor::doProcessing(wn::geo::Geo const& geo, glm::mat4 const& model, glm::mat4 const& view,
                                        glm::mat4 const& projection)
{
    // The renderer receives model and view already combined as view * model, while the geometer
    // below gets them separately together with the inverse view.
    renderer.render(geo, view * model, projection, cull);
    auto geometer = std::make_unique<cn::scene::IdsMaskGeometer>(
        geo, cn::scene::Mvp{model, view, glm::inverse(view), projection}, renderer);
    // The visible face ids are read after the render, so they describe this geo.
    return ProcessedGeo(renderer, *this, renderer.faceIdSet(), std::move(geometer));
}

} // namespace tracking::pipeline
