// Reading and writing each value kind outside host commands, through the stream's static value.
#include "framework/param/AEGPValues.h"

#include "utils/Saturating.h"

namespace framework::param {

std::string streamText(const ae::aegp::ParamStream& stream)
{
    // Identifies the stream by its address only.
    return "ParamStream@" + addressText(&stream);
}

double AEGPSlider::value() const
{
    // Sliders and angles both store a double in the static value.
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
    // The double is saturated to int32 and only its low byte is tested, e.g. 1.0 gives 1, which is
    // true.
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
    // Starts from the stream's empty record so the other fields are set. Components go in alpha,
    // red, green, blue order.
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
    // The popup's raw index is stored as a double in the non-time-variable view. It is saturated
    // and mapped to an option through the layout.
    return requireOptionAt(layout_, utils::toInt32Saturating(stream_->nonTimeVariableView().getDouble()));
}

void AEGPPopup::setValue(PopupOptionID id)
{
    // The option id is mapped to its raw index in this parameter's layout.
    stream_->nonTimeVariableView().setDouble(requireRawIndexOf(layout_, id));
}

} // namespace framework::param
