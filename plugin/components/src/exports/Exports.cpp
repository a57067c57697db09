// The "Export" group and the synchronisation of the hidden export streams with the track.
#include "components/exports/Exports.h"

#include "NullLayerExports.h"
#include "StreamKeys.h"

#include "components/LinksManager.h"
#include "components/exports/ExportGeometry.h"
#include "components/utils/RemoveKeyframes.h"

#include "ae/aegp/Item.h"
#include "corvane/wn/PoseMath.h"
#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"

#include <climits>

namespace components::exports {
namespace {

using DimensionMode = ExportSurfacePoint::DimensionMode;
using OrientationMode = ExportSurfacePoint::OrientationMode;
using Streams = std::vector<std::shared_ptr<ae::aegp::ParamStream>>;

// Every frame a removal over the whole track covers.
constexpr ae::LayerFrame allFrom{::utils::Frame{INT_MIN}};
constexpr ae::LayerFrame allTo{::utils::Frame{INT_MAX}};

DimensionMode dimensionOf(const SurfacePointsLinks::Entry& link)
{
    // A link's `is3d` flag picks which set of slots its surface point owns and how it gets
    // written.
    return link.is3d ? DimensionMode::MODE_3D : DimensionMode::MODE_2D;
}

OrientationMode orientationOf(const SurfacePointsLinks::Entry& link)
{
    return link.isNormal ? OrientationMode::NORMAL : OrientationMode::OBJECT;
}

// The layer's own height, from the item it shows; its composition's height when it shows none.
float ownHeight(framework::effect::AEGPEffect& effect)
{
    const std::shared_ptr<ae::aegp::Item> source = effect.layer()->sourceItem();
    // In the idle path this height is used for the y flip, whereas the other paths flip against
    // `effect.height()`.
    return static_cast<float>(source ? source->dimensions().height : effect.height());
}

} // namespace

void ExportResults::layout(framework::EcwContainer& container, std::shared_ptr<TrackerProvider> provider)
{
    const params::ExportParameters& ids = params::ExportParameters::get();
    // The Export group starts collapsed and holds the track, surface point and geometry topics in
    // that order; the same provider feeds the track and geometry layouts.
    framework::topic(container, ids.root, [&](framework::EcwTopic& group) {
        group.setup([](framework::EcwTopicSetupProps& props) {
            props.name = uiStrings::UIStrings::SolidWatch::Export::name;
            props.startCollapsed = true;
        });
        framework::topic(group, params::ExportParameters::Track::get().root, ExportTrack::get().layout(provider));
        framework::topic(group, params::ExportParameters::SurfacePoint::get().root,
                         ExportSurfacePoint::get().layout());
        framework::topic(group, params::ExportParameters::Geometry::get().root,
                         ExportGeometry::get().layout(provider));
    });
}

void ExportResults::remove(::utils::Attention, framework::effect::PFEffect& effect, ae::LayerFrame from, ae::LayerFrame to)
{
    // Keys inside [from, to] are removed from the hidden track sliders and then from the
    // surface-point streams, with the effect selected again after each deletion.
    deleteKeyframes(effect, ExportTrack::streamsToRemove(), from, to);
    effect.select();
    deleteKeyframes(effect, ExportSurfacePoint::streamsToRemove(effect), from, to);
    effect.select();
}

void ExportResults::synchronizeExports(::utils::Attention, framework::effect::PFEffect& effect,
                                       corvane::wn::Tracker& tracker)
{
    // The track sync runs before the geometry check and checks geometry itself, so a tracker
    // without geometry leaves every stream untouched.
    ExportTrack::get().sync2DTrackLayerSynchronous(effect, tracker);
    if (!tracker.hasGeo()) {
        return;
    }
    const ExportSurfacePoint& points = ExportSurfacePoint::get();
    // Each link is resynced using its own dimension, orientation and parameter index.
    for (const auto& [layer, link] : linksManager(effect).links()) {
        points.syncSurfacePointSynchronous(effect, link.surfacePoint, dimensionOf(link), orientationOf(link),
                                           link.paramIndex, tracker);
    }
}

void ExportResults::synchronizeExports(framework::IdleRequired idle, framework::effect::AEGPEffect& effect,
                                       corvane::wn::Tracker& tracker)
{
    if (!tracker.hasGeo()) {
        return;
    }
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    const float height = ownHeight(effect);

    const std::vector<params::ParamId> trackIds = ExportTrack::streamsToRemove();
    // All keys are removed over the full frame range before the streams are fetched and rewritten,
    // so no key from an earlier track survives.
    components::utils::removeKeyframes(idle, effect, allFrom, allTo, trackIds);
    const Streams track = streamsOf(effect, trackIds);
    ExportTrack::get().write2DTrack(layer, tracker, *track[0], *track[1], height);

    // Each point's pass through the host, then at once its rewrite.
    const ExportSurfacePoint& points = ExportSurfacePoint::get();
    for (const auto& [id, link] : linksManager(effect).links()) {
        // The slots depend on the link's parameter index and dimension; a 3-D link gets every
        // stream, while a 2-D link uses only the first two as x and y.
        const std::vector<params::ParamId> ids = ExportSurfacePoint::slotIds(link.paramIndex, dimensionOf(link));
        components::utils::removeKeyframes(idle, effect, allFrom, allTo, ids);
        const Streams streams = streamsOf(effect, ids);
        if (link.is3d) {
            points.write3DSurfacePointParamUnchecked(layer, tracker, link.surfacePoint, orientationOf(link), streams);
        } else {
            points.write2DSurfacePointParamUnchecked(layer, tracker, link.surfacePoint, *streams[0], *streams[1],
                                                     height);
        }
    }
}

// Writes only the current frame's value into each stream and clears nothing, so keys at other
// frames stay as they are.
void ExportResults::synchronizeExportsInCurrentFrame(::utils::Attention, framework::effect::PFEffect& effect,
                                                     corvane::wn::Tracker& tracker)
{
    if (!tracker.hasGeo()) {
        return;
    }
    const ae::LayerFrame frame = ae::currentLayerFrame(effect.inData());
    // The tracker frame is the layer frame number taken as it is.
    const ::utils::Frame trackerFrame = frame.value;
    const ae::LayerTime time = ae::LayerTime::fromFrame(effect.layer(), frame);
    const auto height = static_cast<float>(effect.height());
    // Pairs ids with values in order, so `values` must hold at least as many entries as `ids`; 3-D
    // slots take rotation x, y, z followed by translation x, y, z.
    const auto write = [&](const std::vector<params::ParamId>& ids, std::initializer_list<float> values) {
        auto value = values.begin();
        for (const params::ParamId& id : ids) {
            effect.paramArray().get(id).toStream()->setFloat(time, *value++);
        }
    };

    const math::Vec2F track = ExportTrack::point2DAt(tracker, trackerFrame, height);
    write(ExportTrack::streamsToRemove(), {track.x(), track.y()});

    const ExportSurfacePoint& points = ExportSurfacePoint::get();
    for (const auto& [id, link] : linksManager(effect).links()) {
        const std::vector<params::ParamId> ids = ExportSurfacePoint::slotIds(link.paramIndex, dimensionOf(link));
        if (link.is3d) {
            const std::optional<math::Mat4F> base =
                link.isNormal ? tracker.getNormalBasePointFromSurface(trackerFrame, link.surfacePoint)
                              : tracker.getModelBasePointFromSurface(trackerFrame, link.surfacePoint);
            // A link with no base pose at this frame is skipped, and its slots keep their earlier
            // values.
            if (!base) {
                continue;
            }
            const math::RotationAndTranslation p = math::toAESpace(math::toEulerAndTranslation(*base));
            write(ids, {p.rot.x(), p.rot.y(), p.rot.z(), p.tr.x(), p.tr.y(), p.tr.z()});
        } else if (const auto p = points.getPoint2DInAESpaceAt(tracker, link.surfacePoint, trackerFrame, height)) {
            write(ids, {p->x(), p->y()});
        }
    }
}

} // namespace components::exports
