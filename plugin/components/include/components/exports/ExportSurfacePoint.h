// A chosen point of the tracked model turned into a null layer of the effect's composition: 3-D (the
// point's position, turned with the surface normal or with the model) or 2-D (its image position),
// linked by expressions to one of the effect's 100 slots of hidden parameters, which this object
// fills, or carrying copied keyframes. It also declares the "Surface Point" controls and runs point
// picking in the composition window. One object for the process; main thread, inside host effect
// commands (the slot writers also in idle tasks).
#pragma once

#include "components/TrackerProvider.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/Layer.h"
#include "ae/aegp/ParamStream.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/SolidWatch.h"
#include "framework/EcwElements.h"
#include "framework/Popup.h"
#include "hostsdk/Effect.h"
#include "math/Vec.h"
#include "params/ParamId.h"
#include "utils/Dynamic.h"
#include "utils/Frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework::effect {
class Effect;
class PFEffect;
} // namespace framework::effect

namespace components::exports {

class ExportSurfacePoint {
public:
    enum class DimensionMode { MODE_3D = 0, MODE_2D = 1 };
    enum class OrientationMode { NORMAL = 0, OBJECT = 1 };

    // A value per frame, in ascending frames.
    template <class T>
    using FrameTrack = std::vector<std::pair<::utils::Frame, T>>;
    // In the host's axes: degrees (rx, -ry, -rz) and position (x, -y, -z).
    using Placement = math::RotationAndTranslation;

    // "3D", then "2D".
    const framework::PopupLayout modePopupLayout;
    // "Normal", then "Object".
    const framework::PopupLayout orientationPopupLayout;
    // The slots of hidden parameters, and so the most linked exports an effect holds.
    static constexpr std::int32_t maxLinkedPoints = 100;

    static const ExportSurfacePoint& get();

    // --- Controls ---------------------------------------------------------------------------------
    // Fills the "Export / Surface Point" group: "Link", "Mode", "Orientation", the "Export Null" and
    // "Choose Point" buttons, then the hidden slots 0 to 99.
    std::function<void(framework::EcwTopic&)> layout() const;
    // The six hidden parameters of slot `n`: rotations X, Y, Z, then positions X, Y, Z.
    void surfacePointLayout(framework::EcwContainer& container, std::int32_t n) const;
    // "Export Null": enters pick mode and shows "Choose Point" in its place.
    void startSelection(framework::effect::PFEffect& effect) const;

    // --- Picking ----------------------------------------------------------------------------------
    DimensionMode getDimensionMode(framework::effect::PFEffect& effect) const;
    OrientationMode getOrientationMode(framework::effect::PFEffect& effect) const;
    // The event context back to "DEFAULT"; the buttons keep their visibility.
    void resetEventContext(framework::effect::PFEffect& effect) const;
    // Leaves pick mode: the default context, "Export Null" shown, "Choose Point" hidden, a re-render
    // requested. Idempotent.
    void finishSelection(framework::effect::PFEffect& effect) const;
    // The red cross-hair through the last mouse position (the frame's centre before the mouse moved),
    // for a draw event of the composition window that may draw.
    void drawSelector(framework::effect::PFEffect& effect, PF_EventExtra& extra) const;
    // `point` in the tracker's image coordinates (layer pixels, y up): exports the model's point under
    // it at the current frame as "Link", "Mode" and "Orientation" say; a miss makes nothing.
    void onSurfacePointSelected(framework::effect::PFEffect& effect, const math::Vec2F& point,
                                TrackerProvider& provider) const;

    // --- Layers -----------------------------------------------------------------------------------
    // "Surface Point SW (normal) 1": the word of the orientation and the next free number in `comp`.
    std::string exportedLayerName(OrientationMode orientation, ae::aegp::Comp& comp) const;
    // Drops the links of layers gone from the composition, takes the lowest free slot (none: fails
    // "There is too many exported linked points." before making anything), makes the null, records the
    // link, sets the expressions and fills the slot.
    void setupLinkedExportedSurfacePointLayer(framework::effect::PFEffect& effect,
                                              const corvane::wn::SurfacePoint& point, DimensionMode mode,
                                              OrientationMode orientation, corvane::wn::Tracker& tracker) const;
    // A null with a key per frame of the track range; a 2-D one without geometry gets none.
    void setupCopiedExportedSurfacePointLayer(framework::effect::PFEffect& effect,
                                              const corvane::wn::SurfacePoint& point, DimensionMode mode,
                                              OrientationMode orientation, corvane::wn::Tracker& tracker) const;
    // Clears the slot's streams (two for 2-D, six for 3-D) and writes them anew over the track range.
    void syncSurfacePointSynchronous(framework::effect::PFEffect& effect, const corvane::wn::SurfacePoint& point,
                                     DimensionMode mode, OrientationMode orientation, std::int32_t slot,
                                     corvane::wn::Tracker& tracker) const;
    // Add a key per frame of the track range, deleting nothing; a track that is none writes nothing.
    // The 2-D values are the image position, y measured down from the top of a layer `height` high.
    void write2DSurfacePointParamUnchecked(const std::shared_ptr<ae::aegp::Layer>& layer,
                                           corvane::wn::Tracker& tracker, const corvane::wn::SurfacePoint& point,
                                           ae::aegp::ParamStream& xStream, ae::aegp::ParamStream& yStream,
                                           float height) const;
    // `streams`: Rotation X, Rotation Y, Rotation Z, Position X, Position Y, Position Z.
    void write3DSurfacePointParamUnchecked(const std::shared_ptr<ae::aegp::Layer>& layer,
                                           corvane::wn::Tracker& tracker, const corvane::wn::SurfacePoint& point,
                                           OrientationMode orientation,
                                           const std::vector<std::shared_ptr<ae::aegp::ParamStream>>& streams) const;

    // Over every frame of the track range; none when the point has no placement at one of them.
    std::optional<FrameTrack<Placement>> getPointTrack(OrientationMode orientation, corvane::wn::Tracker& tracker,
                                                       const corvane::wn::SurfacePoint& point) const;
    std::optional<FrameTrack<math::Vec2F>> get2DPointTrack(corvane::wn::Tracker& tracker,
                                                           const corvane::wn::SurfacePoint& point, float height) const;
    // The point's image position at `frame`, y measured down from the top of a layer `height` high.
    std::optional<math::Vec2F> getPoint2DInAESpaceAt(corvane::wn::Tracker& tracker,
                                                     const corvane::wn::SurfacePoint& point, ::utils::Frame frame,
                                                     float height) const;

    // The ids of slot `slot` that a link of `mode` uses: Rotation X, Y, Z, Position X, Y, Z for 3-D,
    // Position X and Y for 2-D.
    static std::vector<params::ParamId> slotIds(std::int32_t slot, DimensionMode mode);
    // The slot ids of every link of the effect, in link order; links whose layers are gone included.
    static std::vector<params::ParamId> streamsToRemove(framework::effect::Effect& effect);

private:
    ExportSurfacePoint();
};

// The last mouse position seen in the composition window during picking, in the instance's resettable
// data under "Mouse"; an absent or null coordinate is none.
class MouseData {
public:
    explicit MouseData(::utils::Dynamic::Map map) : map_(std::move(map)) {}

    std::optional<std::int32_t> x() const;
    std::optional<std::int32_t> y() const;
    // None stores an explicit null.
    void setX(std::optional<std::int32_t> value) const;
    void setY(std::optional<std::int32_t> value) const;

private:
    ::utils::Dynamic::Map map_;
};

// The instance's record; an empty one is made when there is none.
MouseData mouseData(framework::effect::PFEffect& effect);

} // namespace components::exports
