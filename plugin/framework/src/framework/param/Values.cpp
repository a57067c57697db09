// Reading and writing each value kind, inside commands through the parameter record, outside through
// the stream's static value.
#include "framework/HostNumbers.h"
#include "framework/param/AEGPValues.h"
#include "framework/param/PFValues.h"

#include "ae/arbitrary/Arbitrary.h"
#include "utils/Exceptions.h"
#include "utils/Saturating.h"

#include <cstdio>

namespace framework::param {
namespace {

void markChanged(PF_ParamDef& param)
{
    param.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

// The option at a raw index; a separator there is a null-reference error.
PopupOption optionAt(const PopupLayout& layout, std::int32_t rawIndex)
{
    std::optional<PopupOption> option = getByRawIndex(layout, rawIndex);
    if (!option) {
        throw utils::NullReferenceException("Popup item " + std::to_string(rawIndex) + " is a separator.");
    }
    return std::move(*option);
}

// The raw index of an option; one the layout lacks is a null-reference error.
std::int32_t rawIndexIn(const PopupLayout& layout, PopupOptionID id)
{
    const std::optional<std::int32_t> index = rawIndexOf(layout, id);
    if (!index) {
        throw utils::NullReferenceException("The popup has no option " + id.toString() + ".");
    }
    return *index;
}

PF_Handle valueHandleOf(const PF_ParamDef& param)
{
    if (!param.u.arb_d.value) {
        throw utils::NullReferenceException("The arbitrary-data parameter has no value handle.");
    }
    return param.u.arb_d.value;
}

} // namespace

std::string addressText(const void* address)
{
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

std::string streamText(const ae::aegp::ParamStream& stream)
{
    return "ParamStream@" + addressText(&stream);
}

// --- Inside a command ------------------------------------------------------------------------------

double PFSlider::value() const
{
    return param().u.fs_d.value;
}

void PFSlider::setValue(double value)
{
    param().u.fs_d.value = value;
    markChanged(param());
}

std::string PFSlider::toString() const
{
    return "PFSlider(param=" + addressText(&param()) + ")";
}

double PFAngle::value() const
{
    return degreesOfFixed(param().u.ad.value);
}

void PFAngle::setValue(double degrees)
{
    param().u.ad.value = fixedOfDegrees(degrees);
    markChanged(param());
}

std::string PFAngle::toString() const
{
    return "PFAngle(param=" + addressText(&param()) + ")";
}

bool PFCheckbox::value() const
{
    return (param().u.bd.value & 0xFF) != 0;
}

void PFCheckbox::setValue(bool value)
{
    param().u.bd.value = value ? 1 : 0;
    markChanged(param());
}

std::string PFCheckbox::toString() const
{
    return "PFCheckbox(param=" + addressText(&param()) + ")";
}

utils::RGBA PFColor::value() const
{
    const PF_Pixel8& pixel = param().u.cd.value;
    return utils::RGBA{colorComponent(pixel.red), colorComponent(pixel.green), colorComponent(pixel.blue),
                       colorComponent(pixel.alpha)};
}

void PFColor::setValue(const utils::RGBA& value)
{
    param().u.cd.value = PF_Pixel8{colorByte(value.a), colorByte(value.r), colorByte(value.g), colorByte(value.b)};
    markChanged(param());
}

std::string PFColor::toString() const
{
    return "PFColor(param=" + addressText(&param()) + ")";
}

PopupOption PFPopup::getValue() const
{
    return optionAt(layout_, param_->u.pd.value);
}

void PFPopup::setValue(PopupOptionID id)
{
    param_->u.pd.value = rawIndexIn(layout_, id);
    markChanged(*param_);
}

void* detail::pfArbitraryReference(const PF_HandleSuite1& handles, PF_ParamDef& param, const utils::Lifetime& lifetime)
{
    return ae::arbitrary::lockedValueHandleReference(handles, valueHandleOf(param), lifetime);
}

void detail::pfReplaceArbitrary(const PF_HandleSuite1& handles, PF_ParamDef& param,
                                const std::function<void*()>& makeReference)
{
    const PF_Handle handle = valueHandleOf(param);
    ae::arbitrary::replaceValueHandleReference(handles, handle, makeReference());
    markChanged(param);
}

// --- Outside commands ------------------------------------------------------------------------------

double AEGPSlider::value() const
{
    return staticValue().getDouble();
}

void AEGPSlider::setValue(double value)
{
    staticValue().setDouble(value);
}

std::string AEGPSlider::toString() const
{
    return "AEGPSlider(stream=" + streamText(stream()) + ")";
}

double AEGPAngle::value() const
{
    return staticValue().getDouble();
}

void AEGPAngle::setValue(double degrees)
{
    staticValue().setDouble(degrees);
}

std::string AEGPAngle::toString() const
{
    return "AEGPAngle(stream=" + streamText(stream()) + ")";
}

bool AEGPCheckbox::value() const
{
    return (utils::toInt32Saturating(staticValue().getDouble()) & 0xFF) != 0;
}

void AEGPCheckbox::setValue(bool value)
{
    staticValue().setDouble(value ? 1.0 : 0.0);
}

std::string AEGPCheckbox::toString() const
{
    return "AEGPCheckbox(stream=" + streamText(stream()) + ")";
}

utils::RGBA AEGPColor::value() const
{
    return staticValue().getColor();
}

void AEGPColor::setValue(const utils::RGBA& value)
{
    AEGP_StreamValue2 record = stream().emptyValue();
    record.val.color = AEGP_ColorVal{value.a, value.r, value.g, value.b};
    staticValue().setRawValue(record);
}

std::string AEGPColor::toString() const
{
    return "AEGPColor(stream=" + streamText(stream()) + ")";
}

PopupOption AEGPPopup::getValue() const
{
    return optionAt(layout_, utils::toInt32Saturating(stream_->nonTimeVariableView().getDouble()));
}

void AEGPPopup::setValue(PopupOptionID id)
{
    stream_->nonTimeVariableView().setDouble(rawIndexIn(layout_, id));
}

} // namespace framework::param
