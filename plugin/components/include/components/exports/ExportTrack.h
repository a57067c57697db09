// The object track turned into a null layer of the effect's composition: 3-D (the pose) or 2-D (the
// image position of the model's origin), linked by expressions to parameters of the effect or carrying
// copied keyframes. Linked 2-D nulls read two hidden parameters that this object declares and fills.
// Main thread, inside host effect commands.
#pragma once

#include "components/TrackerProvider.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/Layer.h"
#include "ae/aegp/ParamStream.h"
#include "corvane/wn/SolidWatch.h"
#include "framework/EcwElements.h"
#include "framework/Popup.h"
#include "math/Vec.h"
#include "params/ParamId.h"
#include "utils/Frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework::effect {
class PFEffect;
}

namespace components::exports {

class ExportTrack {
public:
    enum class DimensionMode { MODE_3D = 0, MODE_2D = 1 };

    // The Mode popup's options: 3D, then 2D.
    const framework::PopupLayout popupLayout;

    static const ExportTrack& get();

    // Fills the "Export / Track" group: "Link", "Mode", the "Export Null" button and the two hidden
    // 2-D positions. The button's handler keeps `provider`.
    std::function<void(framework::EcwTopic&)> layout(std::shared_ptr<TrackerProvider> provider) const;

    // Makes the effect layer's name unique, then runs the export that "Link" and "Mode" choose.
    void onExportNullClick(framework::effect::PFEffect& effect, TrackerProvider& provider) const;
    void setupLinked3D(framework::effect::PFEffect& effect) const;
    void setupLinked2D(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) const;
    void setupCopied3D(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) const;
    // Creates nothing when the tracker has no geometry.
    void setupCopied2D(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) const;

    // With geometry: clears both hidden streams and writes them anew over the whole track.
    void sync2DTrackLayerSynchronous(framework::effect::PFEffect& effect, corvane::wn::Tracker& tracker) const;
    // Adds one key per frame from the first to the last tracked frame: `point2DAt` of the frame.
    // Deletes nothing.
    void write2DTrack(const std::shared_ptr<ae::aegp::Layer>& layer, corvane::wn::Tracker& tracker,
                      ae::aegp::ParamStream& xStream, ae::aegp::ParamStream& yStream, float height) const;

    // The image position at `frame` of the model's origin, y measured down from the top of a layer
    // `height` high (`height` minus the tracker's upward y).
    static math::Vec2F point2DAt(corvane::wn::Tracker& tracker, ::utils::Frame frame, float height);

    // The hidden streams: "Export / Track / Hidden 2D / Position X", then "… / Position Y".
    static std::vector<params::ParamId> streamsToRemove();
    // "Object Track SW" and the next free number in `comp`.
    static std::string generateUniqueExportLayerName(ae::aegp::Comp& comp);

private:
    ExportTrack();
};

// The expression text that reads parameter `index` of effect `effectName` on layer `layerName`:
// thisComp.layer("L").effect("E")(i). The names enter as script string literals, so every name
// reaches its parameter and none runs as code.
std::string effectParamScript(std::string_view layerName, std::string_view effectName, std::int32_t index);

} // namespace components::exports
