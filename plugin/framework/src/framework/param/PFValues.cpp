// Reading and writing each value kind inside a host command, through the command's parameter record.
#include "framework/param/PFValues.h"

#include "framework/HostNumbers.h"

#include "ae/arbitrary/Arbitrary.h"
#include "utils/Exceptions.h"

namespace framework::param {
namespace {

void markChanged(PF_ParamDef& param)
{
    // Without this flag the host doesn't take the written value.
    param.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

PF_Handle valueHandleOf(const PF_ParamDef& param)
{
    // A null value handle throws before any lock or replace.
    if (!param.u.arb_d.value) {
        throw utils::NullReferenceException("The arbitrary-data parameter has no value handle.");
    }
    return param.u.arb_d.value;
}

} // namespace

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
    // The host stores the angle in fixed point. It is converted to degrees here and back on write.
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
    // Only the low byte decides, so any nonzero low byte reads as checked.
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
    // Each 8-bit component is converted by colorComponent. The result is ordered red, green, blue,
    // alpha.
    const PF_Pixel8& pixel = param().u.cd.value;
    return utils::RGBA{colorComponent(pixel.red), colorComponent(pixel.green), colorComponent(pixel.blue),
                       colorComponent(pixel.alpha)};
}

void PFColor::setValue(const utils::RGBA& value)
{
    // PF_Pixel8 is laid out alpha, red, green, blue, which is why alpha comes first here.
    param().u.cd.value = PF_Pixel8{colorByte(value.a), colorByte(value.r), colorByte(value.g), colorByte(value.b)};
    markChanged(param());
}

std::string PFColor::toString() const
{
    return "PFColor(param=" + addressText(&param()) + ")";
}

PopupOption PFPopup::getValue() const
{
    // The stored raw index is mapped to an option in this layout.
    return requireOptionAt(layout_, param_->u.pd.value);
}

void PFPopup::setValue(PopupOptionID id)
{
    param_->u.pd.value = requireRawIndexOf(layout_, id);
    markChanged(*param_);
}

void* detail::pfArbitraryReference(const PF_HandleSuite1& handles, PF_ParamDef& param, const utils::Lifetime& lifetime)
{
    // The handle is checked first, then locked for `lifetime`.
    return ae::arbitrary::lockedValueHandleReference(handles, valueHandleOf(param), lifetime);
}

void detail::pfReplaceArbitrary(const PF_HandleSuite1& handles, PF_ParamDef& param,
                                const std::function<void*()>& makeReference)
{
    // The handle is checked before makeReference runs, so a null handle throws without making a
    // reference.
    const PF_Handle handle = valueHandleOf(param);
    ae::arbitrary::replaceValueHandleReference(handles, handle, makeReference());
    markChanged(param);
}

} // namespace framework::param
