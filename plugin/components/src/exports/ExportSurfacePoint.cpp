// The surface-point exports: naming, the linked and copied nulls, the tracks of a point and the hidden
// slots that linked nulls follow.
#include "components/exports/ExportSurfacePoint.h"

#include "NullLayerExports.h"
#include "SurfacePointSlots.h"

#include "components/LinksManager.h"
#include "components/camera/CameraManager.h"
#include "components/utils/CompositionTime.h"
#include "components/utils/ExportLayerNaming.h"

#include "ae/Time.h"
#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <set>

namespace components::exports {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::Export::SurfacePoint;
using SlotIds = params::ExportParameters::SurfacePoint::Hidden::SurfacePoint;

// A time of the effect's own layer, for its hidden slots; keys on an exported null are written where the
// composition shows the frame instead.
ae::LayerTime timeOf(const std::shared_ptr<ae::aegp::Layer>& layer, ::utils::Frame frame)
{
    // The frame is read as a frame of the effect's own layer and converted to that layer's time.
    return ae::LayerTime::fromFrame(layer, ae::LayerFrame{frame});
}

std::shared_ptr<ae::aegp::Layer> createPointNull(const ExportSurfacePoint& exports, framework::effect::PFEffect& effect,
                                                 ExportSurfacePoint::OrientationMode orientation, bool is3d)
{
    // The name is computed inside the callback, from the composition the null is created in, so
    // its index counts that composition's layers.
    return createNull(
        effect, [&](ae::aegp::Comp& comp) { return exports.exportedLayerName(orientation, comp); }, is3d);
}

// The lowest slot no link names, after the links of layers gone from `comp` are dropped.
std::int32_t takeFreeSlot(framework::effect::PFEffect& effect, ae::aegp::Comp& comp)
{
    // Links whose null layer no longer exists in comp are removed first, so slots of deleted nulls
    // become free again.
    const LinksManager manager = linksManager(effect);
    const SurfacePointsLinks& links = manager.surfacePointsLinks();
    for (const auto& [layer, entry] : links.toMap()) {
        if (!comp.getLayerById(layer)) {
            links.links().remove(SurfacePointsLinks::Companion::toDynamic(layer));
        }
    }
    std::set<std::int32_t> used;
    for (const auto& [layer, entry] : links.toMap()) {
        used.insert(entry.paramIndex);
    }
    // The lowest unused slot is returned: used {0, 1, 3} gives 2. It throws once all
    // maxLinkedPoints slots are taken.
    for (std::int32_t slot = 0; slot < ExportSurfacePoint::maxLinkedPoints; ++slot) {
        if (!used.contains(slot)) {
            return slot;
        }
    }
    throw ::utils::IllegalStateException("There is too many exported linked points.");
}

// The expressions of a linked null, which read the slot's parameters.
std::vector<std::pair<AEGP_LayerStream, std::string>> linkedExpressions(framework::effect::PFEffect& effect,
                                                                        std::int32_t slot, bool is3d)
{
    const ParamReferences reference(effect);
    // r turns a child name of this slot into an expression reference to that parameter of the
    // effect.
    const auto r = [&](std::string_view child) { return reference(params::div(SlotIds::id(slot), std::string(child))); };
    // A 2-D null gets only a position expression, built from the slot's X and Y.
    if (!is3d) {
        return {{AEGP_LayerStream_POSITION, "x = " + r(texts::Hidden::positionX) + ";\ny = " +
                                                r(texts::Hidden::positionY) + ";\n[x, y]"}};
    }
    // The host's own template for the Y rotation ends in these blanks; kept so texts compare equal.
    const std::string yPadding(28, ' ');
    // A 3-D null gets a position from three parameters and each rotation from one parameter.
    return {
        {AEGP_LayerStream_POSITION, "x = " + r(texts::Hidden::positionX) + ";\ny = " + r(texts::Hidden::positionY) +
                                        ";\nz = " + r(texts::Hidden::positionZ) + ";\n[x, y, z]"},
        {AEGP_LayerStream_ROTATE_X, r(texts::Hidden::rotationX)},
        {AEGP_LayerStream_ROTATE_Y, r(texts::Hidden::rotationY) + yPadding},
        {AEGP_LayerStream_ROTATION, r(texts::Hidden::rotationZ)},
    };
}

} // namespace

const ExportSurfacePoint& ExportSurfacePoint::get()
{
    static const ExportSurfacePoint* const instance = new ExportSurfacePoint();
    return *instance;
}

ExportSurfacePoint::ExportSurfacePoint()
    : modePopupLayout{{framework::PopupGroup{{
          framework::PopupOption::fromObject(DimensionMode::MODE_3D, std::string(texts::Mode::mode3D)),
          framework::PopupOption::fromObject(DimensionMode::MODE_2D, std::string(texts::Mode::mode2D)),
      }}}},
      orientationPopupLayout{{framework::PopupGroup{{
          framework::PopupOption::fromObject(OrientationMode::NORMAL, std::string(texts::Orientation::normal)),
          framework::PopupOption::fromObject(OrientationMode::OBJECT, std::string(texts::Orientation::object)),
      }}}}
{}

std::string ExportSurfacePoint::exportedLayerName(OrientationMode orientation, ae::aegp::Comp& comp) const
{
    const std::string prefix =
        texts::exportedSurfacePointName(orientation == OrientationMode::NORMAL ? texts::normal : texts::object);
    // The name is the prefix, a blank and the next export index for that prefix, taken from the
    // layers already in comp.
    return prefix + " " + std::to_string(utils::getNextExportLayerIndexForPrefix(prefix, comp));
}

void ExportSurfacePoint::setupLinkedExportedSurfacePointLayer(framework::effect::PFEffect& effect,
                                                              const corvane::wn::SurfacePoint& point,
                                                              DimensionMode mode, OrientationMode orientation,
                                                              corvane::wn::Tracker& tracker) const
{
    const std::shared_ptr<ae::aegp::Comp> comp = effect.layer()->comp();
    const bool is3d = mode == DimensionMode::MODE_3D;
    // The slot is chosen before the null exists, so the pruning in takeFreeSlot cannot touch the
    // new null's link.
    const std::int32_t slot = takeFreeSlot(effect, *comp);
    const std::shared_ptr<ae::aegp::Layer> null = createPointNull(*this, effect, orientation, is3d);
    const SurfacePointsLinks::Entry link{slot, point, is3d, orientation == OrientationMode::NORMAL};
    // The link is keyed by the null's id and stores the slot, the point, the dimension and whether
    // the orientation is NORMAL. takeFreeSlot and streamsToRemove read these entries.
    linksManager(effect).surfacePointsLinks().links().put(SurfacePointsLinks::Companion::toDynamic(null->id()),
                                                          SurfacePointsLinks::Companion::toDynamic(link));
    if (is3d) {
        camera::CameraManager::get().exportIfInconsistent(effect);
    }
    setExpressions(null, linkedExpressions(effect, slot, is3d));
    // The slot's parameters are filled now, so the expressions set just above have keyframes to
    // read.
    syncSurfacePointSynchronous(effect, point, mode, orientation, slot, tracker);
}

void ExportSurfacePoint::setupCopiedExportedSurfacePointLayer(framework::effect::PFEffect& effect,
                                                              const corvane::wn::SurfacePoint& point,
                                                              DimensionMode mode, OrientationMode orientation,
                                                              corvane::wn::Tracker& tracker) const
{
    const bool is3d = mode == DimensionMode::MODE_3D;
    const std::shared_ptr<ae::aegp::Layer> null = createPointNull(*this, effect, orientation, is3d);
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    const ::utils::Lifetime& streams = effect.lifetime();
    // A copied null gets keyframes on its own streams directly: no slot, no link and no
    // expressions.
    if (is3d) {
        const auto rotationX = layerStream(null, AEGP_LayerStream_ROTATE_X, streams);
        const auto rotationY = layerStream(null, AEGP_LayerStream_ROTATE_Y, streams);
        const auto rotationZ = layerStream(null, AEGP_LayerStream_ROTATION, streams);
        const auto position = layerStream(null, AEGP_LayerStream_POSITION, streams);
        camera::CameraManager::get().exportIfInconsistent(effect);
        const std::optional<FrameTrack<Placement>> track = getPointTrack(orientation, tracker, point);
        // If any frame lacks a placement, no keys are written and the new null stays without
        // animation.
        if (!track) {
            return;
        }
        ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& batch) {
            auto xKeys = rotationX->getKeyframer(batch);
            auto yKeys = rotationY->getKeyframer(batch);
            auto zKeys = rotationZ->getKeyframer(batch);
            auto positionKeys = position->getKeyframer(batch);
            for (const auto& [frame, placement] : *track) {
                const ae::CompTime time = compTimeOfFrame(layer, frame);
                xKeys.setFloat(time, placement.rot.x());
                yKeys.setFloat(time, placement.rot.y());
                zKeys.setFloat(time, placement.rot.z());
                positionKeys.setVec3D(time, placement.tr.toVec3D());
            }
        });
        return;
    }
    const auto position = layerStream(null, AEGP_LayerStream_POSITION, streams);
    // Without tracker geometry the 2-D null is kept but gets no keys.
    if (!tracker.hasGeo()) {
        return;
    }
    const std::optional<FrameTrack<math::Vec2F>> track =
        get2DPointTrack(tracker, point, static_cast<float>(effect.height()));
    if (!track) {
        return;
    }
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& batch) {
        auto keys = position->getKeyframer(batch);
        for (const auto& [frame, p] : *track) {
            // Zeroed first: the 2-D value shares its memory with the 3-D one, whose z stays 0.
            AEGP_StreamValue2 value = position->emptyValue();
            value.val.two_d = {static_cast<double>(p.x()), static_cast<double>(p.y())};
            keys.setValue(compTimeOfFrame(layer, frame), value);
        }
    });
}

void ExportSurfacePoint::syncSurfacePointSynchronous(framework::effect::PFEffect& effect,
                                                     const corvane::wn::SurfacePoint& point, DimensionMode mode,
                                                     OrientationMode orientation, std::int32_t slot,
                                                     corvane::wn::Tracker& tracker) const
{
    const std::vector<std::shared_ptr<ae::aegp::ParamStream>> streams = streamsOf(effect, slotIds(slot, mode));
    for (const auto& stream : streams) {
        // Every slot stream is cleared first, so keys from a point previously linked to this slot
        // do not survive.
        stream->clear();
    }
    if (mode == DimensionMode::MODE_2D) {
        // The first two slot streams are taken as X then Y.
        write2DSurfacePointParamUnchecked(effect.layer(), tracker, point, *streams[0], *streams[1],
                                          static_cast<float>(effect.height()));
    } else {
        write3DSurfacePointParamUnchecked(effect.layer(), tracker, point, orientation, streams);
    }
}

void ExportSurfacePoint::write2DSurfacePointParamUnchecked(const std::shared_ptr<ae::aegp::Layer>& layer,
                                                           corvane::wn::Tracker& tracker,
                                                           const corvane::wn::SurfacePoint& point,
                                                           ae::aegp::ParamStream& xStream,
                                                           ae::aegp::ParamStream& yStream, float height) const
{
    const std::optional<FrameTrack<math::Vec2F>> track = get2DPointTrack(tracker, point, height);
    if (!track) {
        return;
    }
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& batch) {
        auto xKeys = xStream.getKeyframer(batch);
        auto yKeys = yStream.getKeyframer(batch);
        for (const auto& [frame, p] : *track) {
            const ae::LayerTime time = timeOf(layer, frame);
            xKeys.setFloat(time, p.x());
            yKeys.setFloat(time, p.y());
        }
    });
}

void ExportSurfacePoint::write3DSurfacePointParamUnchecked(
    const std::shared_ptr<ae::aegp::Layer>& layer, corvane::wn::Tracker& tracker,
    const corvane::wn::SurfacePoint& point, OrientationMode orientation,
    const std::vector<std::shared_ptr<ae::aegp::ParamStream>>& streams) const
{
    // Exactly six streams are required. They are filled in the order of values below: rotation x,
    // y, z, then translation x, y, z.
    if (streams.size() != 6) {
        throw ::utils::IllegalArgumentException("A 3-D surface point is written to six streams, not " +
                                                std::to_string(streams.size()) + ".");
    }
    const std::optional<FrameTrack<Placement>> track = getPointTrack(orientation, tracker, point);
    if (!track) {
        return;
    }
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& batch) {
        std::vector<ae::aegp::ParamStream::KeyframerContext> keys;
        for (const auto& stream : streams) {
            keys.push_back(stream->getKeyframer(batch));
        }
        for (const auto& [frame, placement] : *track) {
            const ae::LayerTime time = timeOf(layer, frame);
            const float values[] = {placement.rot.x(), placement.rot.y(), placement.rot.z(),
                                    placement.tr.x(),  placement.tr.y(),  placement.tr.z()};
            for (std::size_t i = 0; i < keys.size(); ++i) {
                keys[i].setFloat(time, values[i]);
            }
        }
    });
}

std::optional<ExportSurfacePoint::FrameTrack<ExportSurfacePoint::Placement>>
ExportSurfacePoint::getPointTrack(OrientationMode orientation, corvane::wn::Tracker& tracker,
                                  const corvane::wn::SurfacePoint& point) const
{
    // The track is all or nothing: one frame without a base matrix makes the whole track nullopt.
    const std::vector<::utils::Frame> frames = corvane::wn::trackframesRangeList(tracker);
    FrameTrack<Placement> track;
    track.reserve(frames.size());
    for (const ::utils::Frame frame : frames) {
        const std::optional<math::Mat4F> base = orientation == OrientationMode::NORMAL
                                                    ? tracker.getNormalBasePointFromSurface(frame, point)
                                                    : tracker.getModelBasePointFromSurface(frame, point);
        if (!base) {
            return std::nullopt;
        }
        // The base matrix is split into Euler rotation and translation, then converted to the
        // host's axes.
        track.emplace_back(frame, math::toAESpace(math::toEulerAndTranslation(*base)));
    }
    return track;
}

std::optional<ExportSurfacePoint::FrameTrack<math::Vec2F>>
ExportSurfacePoint::get2DPointTrack(corvane::wn::Tracker& tracker, const corvane::wn::SurfacePoint& point,
                                    float height) const
{
    const std::vector<::utils::Frame> frames = corvane::wn::trackframesRangeList(tracker);
    FrameTrack<math::Vec2F> track;
    track.reserve(frames.size());
    for (const ::utils::Frame frame : frames) {
        const std::optional<math::Vec2F> p = getPoint2DInAESpaceAt(tracker, point, frame, height);
        if (!p) {
            return std::nullopt;
        }
        track.emplace_back(frame, *p);
    }
    return track;
}

std::optional<math::Vec2F> ExportSurfacePoint::getPoint2DInAESpaceAt(corvane::wn::Tracker& tracker,
                                                                     const corvane::wn::SurfacePoint& point,
                                                                     ::utils::Frame frame, float height) const
{
    const std::optional<math::Vec3F> q = tracker.getPointFromSurface(frame, point);
    if (!q) {
        return std::nullopt;
    }
    const math::Vec2F c = projected(tracker, frame, math::Vec4F(*q, 1.0f));
    // y is flipped against the height: with height 1080, a projected y of 100 becomes 980.
    return math::Vec2F(c.x(), height - c.y());
}

// Each id is the slot's root joined with one child name; the child list is chosen by dimension.
std::vector<params::ParamId> ExportSurfacePoint::slotIds(std::int32_t slot, DimensionMode mode)
{
    const params::ParamId root = SlotIds::id(slot);
    std::vector<params::ParamId> ids;
    const auto add = [&](const auto& children) {
        for (const std::string_view child : children) {
            ids.push_back(params::div(root, std::string(child)));
        }
    };
    if (mode == DimensionMode::MODE_3D) {
        add(slotChildren3D);
    } else {
        add(slotChildren2D);
    }
    return ids;
}

// Collects the slot parameter ids of every stored link, using the 2-D or 3-D child list according
// to each link's is3d.
std::vector<params::ParamId> ExportSurfacePoint::streamsToRemove(framework::effect::Effect& effect)
{
    std::vector<params::ParamId> ids;
    for (const auto& [layer, entry] : linksManager(effect).links()) {
        const std::vector<params::ParamId> slot =
            slotIds(entry.paramIndex, entry.is3d ? DimensionMode::MODE_3D : DimensionMode::MODE_2D);
        ids.insert(ids.end(), slot.begin(), slot.end());
    }
    return ids;
}

} // namespace components::exports
