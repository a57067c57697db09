// The render-time overlay.
#include "solidwatch/draw/RenderTimeOverlay.h"

#include "solidwatch/draw/SolidWatchGeoRenderModel.h"
#include "solidwatch/state/SolidWatchManager.h"

#include "ae/NativeScope.h"
#include "components/camera/CameraManager.h"
#include "components/draw/OffscreenDrawing.h"
#include "components/utils/GeoRenderConfig.h"
#include "framework/render/OverlayWorld.h"
#include "params/EffectParameters.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace solidwatch::draw {
namespace {

// What the overlay keeps until the framework has made the output: the pixels and the world's record.
struct OverlayScratch {
    std::vector<std::uint8_t> pixels;
    ae::NativeScope records;
};

::utils::RGBA withAlpha(const ::utils::RGBA& color, double alpha)
{
    return {color.r, color.g, color.b, static_cast<float>(alpha)};
}

} // namespace

PF_EffectWorld* drawOverlayImpl(const utils::Lifetime& scratch, framework::effect::PFEffect& effect)
{
    const params::ParamId& overlayOn = params::AppearanceParameters::get().renderWireframeAsEffect;
    if (!effect.paramArray().get(overlayOn).toCheckbox()->value()) {
        return nullptr;
    }
    const std::int32_t width = effect.width();
    const std::int32_t height = effect.height();
    auto kept = std::make_shared<OverlayScratch>();
    scratch.defer([kept] {});
    // Zero-filled: a render that finds no GL context leaves the buffer as it is, and the input then
    // shows through a transparent overlay.
    kept->pixels.assign(static_cast<std::size_t>(static_cast<std::int64_t>(width) * height * 4), 0);
    ::components::draw::drawMeshOverlayToBuffer(buildOverlayDrawRecipe(effect, kept->pixels.data(), width, height));
    return framework::convertBGRAToWorld(effect.suites(), effect.inData(), kept->records, effect.lifetime(),
                                         kept->pixels.data(), width, height);
}

::components::draw::DrawMeshRecipe buildOverlayDrawRecipe(framework::effect::PFEffect& effect, std::uint8_t* buffer,
                                                          std::int32_t width, std::int32_t height)
{
    // The tracker is read in a lifetime of its own, ended on every way out; the recipe's geometry is a
    // copy that outlives it.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& reading) {
        corvane::wn::SolidWatchImpl& tracker = state::SolidWatchManager::useSolidWatch(effect, reading);
        const utils::Frame frame = effect.currentLayerFrame().value;
        SolidWatchGeoRenderModel model(tracker, effect);
        const ::components::draw::GeoRenderConfig config = ::components::utils::getGeoRenderConfig(effect);
        const auto w = static_cast<float>(width);
        const auto h = static_cast<float>(height);
        return ::components::draw::DrawMeshRecipe{
            .geo = model.geo(frame),
            .updateBuffersRequired = true,
            .ignoredFaces = model.ignoredFaces(),
            .projectionMat = model.projectionMat(frame),
            .viewMat = ::components::camera::CameraManager::get().getCameraInput(effect)->view(frame),
            .modelMat = model.modelMat(frame),
            // Layer pixels with y down to y up, then the port's pixels to normalised device coordinates.
            .aeMat = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0, 0, -1, 0, h, 0, 0, 1, 0, 0, 0, 0, 1),
            .viewportMat = math::Mat4F::fromRowMajorArgs(2 / w, 0, 0, -1, 0, 2 / h, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1),
            .wireframeColor = withAlpha(config.wireframeColor, config.wireframeOpacity),
            .lineWidth = static_cast<float>(config.lineWidth),
            .litWireframe = config.litWireframe,
            .backfaceCulling = config.backfaceCulling,
            .surfaceMaskColor = withAlpha(config.surfaceMaskColor, config.surfaceMaskOpacity),
            .ignoreSurfaceMask = model.ignoreSurfaceMask(),
            .portWidth = effect.width(),
            .portHeight = effect.height(),
            .output = buffer,
        };
    });
}

} // namespace solidwatch::draw
