// The geometry file, its reload and the geometry scale of a tracking effect.
#include "components/CustomGeoManager.h"

#include "components/draw/DrawProperties.h"
#include "components/draw/RenderResourcesRemoval.h"
#include "components/geo/GeoManager.h"
#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/Values.h"
#include "framework/utils/ScriptDialogs.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"
#include "utils/Lifetime.h"

#include <algorithm>

namespace components {

namespace {

using PathValue = std::optional<path::Path>;

// The largest of the three extents of the geometry's bounding box.
float largestExtent(const corvane::wn::Geo& geo)
{
    // Starts from the x extent and keeps the larger of y and z; a box from (0,0,0) to (2,5,1)
    // gives 5, in the geometry's own units.
    const math::BBox box = math::calculateBBox(geo);
    float largest = box.max.a[0] - box.min.a[0];
    for (std::size_t axis = 1; axis < 3; ++axis) {
        largest = std::max(largest, box.max.a[axis] - box.min.a[axis]);
    }
    return largest;
}

std::string questionOf(CustomGeoManager::SizeOutline outline)
{
    namespace texts = uiStrings::UIStrings::SolidWatch::GeoManager::ScaleQuestion;
    // Only TOO_SMALL gets the too-small text; any other outline gets the too-big one.
    return std::string(outline == CustomGeoManager::SizeOutline::TOO_SMALL ? texts::tooSmall : texts::tooBig);
}

// The scale the user accepts for the proposal: the suggestion when asked and answered "Yes", else 1.
utils::Scale chosenScale(const CustomGeoManager::ScaleProposal& proposal)
{
    // Without an outline the user is not asked and the geometry keeps scale 1.
    if (!proposal.outline) {
        return utils::Scale::IDENTITY;
    }
    namespace texts = uiStrings::UIStrings::SolidWatch::GeoManager::ScaleQuestion;
    const utils::AskResult answer =
        utils::ask(utils::AskWindow{std::string(texts::title), questionOf(*proposal.outline), std::nullopt,
                                    std::string(texts::yes), std::string(texts::no)});
    // Any answer other than Ok keeps scale 1.
    if (answer.kind != utils::AskResult::Kind::Ok) {
        return utils::Scale::IDENTITY;
    }
    // The percent becomes a factor: a suggestion of 250 gives a scale of 2.5.
    return utils::Scale{proposal.suggestedPercent / 100.0f};
}

} // namespace

std::optional<path::Path> CustomGeoManager::getPath(framework::effect::Effect& effect)
{
    // None when the parameter holds no path.
    return effect.paramArray()
        .get(params::GeoManagerParameters::get().geoPath)
        .toArbitrary<PathValue>()
        ->getPrimitiveDisposableValue();
}

void CustomGeoManager::setScale(framework::effect::PFEffect& effect, utils::Scale scale)
{
    // The slider holds a percent, so a scale of 0.25 is written as 25.
    effect.paramArray()
        .get(params::GeoManagerParameters::get().scale)
        .toSlider()
        ->setValue(static_cast<double>(scale.value * 100.0f));
}

void CustomGeoManager::trySetDefaultAsIfGeoCentered(corvane::wn::MutableTracker& tracker, utils::Frame frame)
{
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const std::optional<corvane::wn::Geo> geo = tracker.geo(lifetime, frame);
        // A tracker without geometry at this frame keeps its default model matrix as it is.
        if (!geo) {
            return;
        }
        const math::Mat4F projection = tracker.projectionMat(frame);
        const math::Mat4F view = tracker.viewMat(frame);
        // The core centres the geometry in the frame's view; its error, if any, is raised before
        // the matrix is stored, so a failure leaves the default unchanged.
        const wn_mat4x4 model =
            wn_utils_centerGeo(geo->toImplPointer(), corvane::wn::toWnMat4(projection), corvane::wn::toWnMat4(view));
        corvane::wn::checkLastCoreError();
        tracker.setDefaultModelMat(corvane::wn::toMat4F(model));
    });
}

void CustomGeoManager::onSelectGeoClick(framework::effect::PFEffect& effect)
{
    // Read before the dialog, so the tracker change lands on the frame that was current at the
    // click.
    const utils::Frame frame = effect.currentLayerFrame().value;
    const std::optional<path::Path> path =
        utils::fileSelectDialog(effect, "Geometry", extensions_, "Select geometry file", false);
    // A cancelled dialog changes nothing.
    if (!path) {
        return;
    }
    // The path is set here, so the geometry comes back loaded; a load failure is raised before any
    // parameter is written.
    const std::optional<corvane::wn::Geo> geo = reloadGeo(effect.inData(), path);
    // The scale is settled, and the user possibly asked, before the path is stored; the proposal
    // weighs the geometry's largest extent against the layer's width and height.
    const utils::Scale scale = chosenScale(proposeScale(largestExtent(*geo), effect.width(), effect.height()));
    effect.paramArray()
        .get(params::GeoManagerParameters::get().geoPath)
        .toArbitrary<PathValue>()
        ->setPrimitiveDisposableValue(path);
    onSelectGeoClickTrackerChange(effect, scale, frame);
}

std::optional<corvane::wn::Geo> CustomGeoManager::reloadGeo(const ae::InData& inData,
                                                            const std::optional<path::Path>& path)
{
    if (!path) {
        return std::nullopt;
    }
    geo::GeoManager& manager = geo::geoManager();
    // Dropping the cached file first makes the manager read it again, so a file changed on disk is
    // picked up.
    manager.modelFileCache().remove(*path);
    corvane::wn::Geo geo = manager.get(*path);
    // Render resources of this topology are released and the drawn hash cleared, so the next draw
    // builds them afresh.
    draw::renderResourcesRemoval()(geo.topologyHash());
    draw::DrawProperties(inData).setDrawGeoHash(std::nullopt);
    // The painters are keyed by the scaled geometry's hash, which does not name the file; the few
    // cached ones are rebuilt on the next stroke.
    surfaceMaskPaint::surfaceMaskPaintManager().cache.clear();
    return geo;
}

} // namespace components
