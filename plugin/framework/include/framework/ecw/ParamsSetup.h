// Declaration of an effect's host parameters at Params Setup: one parameter per element, in tree
// order, through the host's add-param callback. Index 0, the host's input layer, is the host's own;
// every later declaration takes the next index, a group end included (see ParamInfoStorage.h).
#pragma once

#include "framework/EcwElements.h"

#include "ae/InData.h"
#include "hostsdk/Effect.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

// Completes a zeroed parameter definition: its type, UI flags and value member. Texts it points the
// definition to live as long as the filler.
using ParamFiller = std::function<void(PF_ParamDef&)>;

// The name of the hidden anchor parameter every effect of this framework declares: it tells the
// effects of this framework on a layer from any other.
inline constexpr std::string_view anchorParamName = "AE Anchor";

// The disk id of every group end.
inline constexpr std::int32_t groupEndDiskId = std::numeric_limits<std::int32_t>::min();

// Declares one parameter: a zeroed definition with `flags`, the name (UTF-8, at most 30 bytes, cut
// back to a whole character), `diskId` and what `filler` sets, appended through add-param. A missing
// add-param callback is a null-reference error; a non-zero code raises the host error.
void addParam(const ae::InData& inData, std::string_view name, std::int32_t flags, std::int32_t diskId,
              const ParamFiller& filler);

// Declares an arbitrary-data parameter of 100 x 100 served by `handler`: its default is a new 8-byte
// host handle holding a stable reference to the handler's new value, its refcon a stable reference to
// the handler. The host keeps both; when the host refuses the parameter, both are given back.
void addArbitraryParam(const ae::InData& inData, std::string_view name,
                       std::shared_ptr<ae::arbitrary::ArbitraryParamHandlerBase> handler, std::int32_t uiFlags,
                       std::int32_t flags, std::int32_t diskId);

// Fillers, one per host parameter kind.
ParamFiller addNoDataParam(std::int32_t uiFlags);
// A collapsed group start also carries the start-collapsed flag.
ParamFiller startTopic(bool collapsed);
ParamFiller endTopic();
// The label is centred by prepareLiteral.
ParamFiller addButton(std::string label, std::int32_t uiFlags);
ParamFiller addCheckbox(std::string label, bool defaultValue, std::int32_t uiFlags);
// Bounds and default are passed in single precision (the default also as the double value).
ParamFiller addFloatSlider(const EcwSliderSetupProps& props, std::int32_t uiFlags);
ParamFiller addColor(double red, double green, double blue, double alpha);
ParamFiller addAngle(double defaultDegrees, std::int32_t uiFlags);
// `defaultRawIndex` is the default option's 1-based position among the items, separators counted.
ParamFiller addPopup(const PopupLayout& layout, std::int32_t defaultRawIndex, std::int32_t uiFlags);
ParamFiller addLayer(LayerDefault layerDefault);

// A button label centred in 18 UTF-16 code units: empty becomes one blank; shorter gets
// ceil(missing / 2) blanks before and floor(missing / 2) after; longer is cut to its first 18 units.
std::string prepareLiteral(std::string_view label);

// The host flags of an element's setup properties: cannot-time-vary when not time-varying,
// supervise with a change handler or when value-updatable.
std::int32_t declarationFlags(const EcwSetupProps& props);
// The host UI flags: by visibility (0, no-ECW-UI, invisible + no-ECW-UI), plus standard-control-only
// when value-updatable and disabled when disabled.
std::int32_t declarationUIFlags(const EcwSetupProps& props);

namespace ecw {

// Declares the parameters of one element (normally the root) and of everything below it.
class ParamsSetupMaster {
public:
    explicit ParamsSetupMaster(const ae::InData& inData) : inData_(inData) {}

    // The first failure ends the walk; what was declared before it stays declared.
    void setup(const EcwElement& element);
    void setup(const std::vector<std::shared_ptr<EcwElement>>& elements);

private:
    ae::InData inData_;
};

inline void setupParameters(const EcwElement& root, const ae::InData& inData)
{
    ParamsSetupMaster(inData).setup(root);
}

} // namespace ecw
} // namespace framework
