// The value views outside host commands, over the static value of the parameter's stream (read at
// composition time 0 with expressions applied). Writes change the project at once. Main thread only.
#pragma once

#include "framework/param/Values.h"

#include "ae/aegp/HostCall.h"
#include "ae/aegp/ParamStream.h"
#include "ae/arbitrary/Arbitrary.h"

#include <memory>
#include <utility>

namespace framework::param {

// "ParamStream@0x...".
std::string streamText(const ae::aegp::ParamStream& stream);

// A view over one stream; equal views wrap the same stream object.
template <class Interface>
class AEGPValue : public Interface {
public:
    explicit AEGPValue(std::shared_ptr<ae::aegp::ParamStream> stream) : stream_(std::move(stream)) {}

protected:
    const void* wrapped() const override { return stream_.get(); }
    ae::aegp::ParamStream& stream() const { return *stream_; }
    ae::aegp::NonTimeVariableView& staticValue() const { return stream_->nonTimeVariableView(); }

private:
    std::shared_ptr<ae::aegp::ParamStream> stream_;
};

class AEGPSlider final : public AEGPValue<Slider> {
public:
    using AEGPValue::AEGPValue;
    double value() const override;
    void setValue(double value) override;
    std::string toString() const override;
};

class AEGPAngle final : public AEGPValue<Angle> {
public:
    using AEGPValue::AEGPValue;
    double value() const override;
    void setValue(double degrees) override;
    std::string toString() const override;
};

// Checked when the value, truncated to a 32-bit integer (NaN 0), has a low byte that is not zero.
class AEGPCheckbox final : public AEGPValue<Checkbox> {
public:
    using AEGPValue::AEGPValue;
    bool value() const override;
    void setValue(bool value) override;
    std::string toString() const override;
};

// The stream's double components narrowed to floats, and widened when written.
class AEGPColor final : public AEGPValue<Color> {
public:
    using AEGPValue::AEGPValue;
    utils::RGBA value() const override;
    void setValue(const utils::RGBA& value) override;
    std::string toString() const override;
};

// The value, truncated to a 32-bit integer (NaN 0), is the selected option's raw index in `layout`.
class AEGPPopup final : public Popup {
public:
    AEGPPopup(std::shared_ptr<ae::aegp::ParamStream> stream, PopupLayout layout)
        : stream_(std::move(stream)), layout_(std::move(layout))
    {}
    PopupOption getValue() const override;
    void setValue(PopupOptionID id) override;

private:
    std::shared_ptr<ae::aegp::ParamStream> stream_;
    PopupLayout layout_;
};

// The object the static value's handle refers to; writing sets a new handle as the static value.
template <class T>
class AEGPArbitrary final : public AEGPValue<Arbitrary<T>> {
public:
    using AEGPValue<Arbitrary<T>>::AEGPValue;

    T getValue(const utils::Lifetime& lifetime) override
    {
        return Storage::fromObject(this->staticValue().template getArbValue<Object>(lifetime));
    }
    T getPrimitiveDisposableValue() override
    {
        return ae::aegp::withTemporaryLifetime([this](const utils::Lifetime& lifetime) { return getValue(lifetime); });
    }
    void setPrimitiveDisposableValue(T value) override
    {
        this->staticValue().template setArbValue<Object>(Storage::toObject(std::move(value)));
    }
    std::string toString() const override { return "AEGPArbitrary(stream=" + streamText(this->stream()) + ")"; }

private:
    using Storage = ae::arbitrary::ValueStorage<T>;
    using Object = typename Storage::Object;
};

} // namespace framework::param
