// The value views inside a host command, over the command's parameter record. Every write marks the
// record changed (change flags 1), so the host takes the value when the command returns.
#pragma once

#include "framework/param/Values.h"

#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "ae/arbitrary/Arbitrary.h"
#include "hostsdk/Effect.h"

#include <functional>
#include <utility>

namespace framework::param {

// A view over one parameter record; equal views wrap the same record.
template <class Interface>
class PFValue : public Interface {
public:
    explicit PFValue(PF_ParamDef& param) : param_(&param) {}

protected:
    const void* wrapped() const override { return param_; }
    PF_ParamDef& param() const { return *param_; }

private:
    PF_ParamDef* param_;
};

class PFSlider final : public PFValue<Slider> {
public:
    using PFValue::PFValue;
    double value() const override;
    void setValue(double value) override;
    std::string toString() const override;
};

// Degrees in the record's 16.16 fixed point.
class PFAngle final : public PFValue<Angle> {
public:
    using PFValue::PFValue;
    double value() const override;
    void setValue(double degrees) override;
    std::string toString() const override;
};

// Checked when the low byte of the value is not zero.
class PFCheckbox final : public PFValue<Checkbox> {
public:
    using PFValue::PFValue;
    bool value() const override;
    void setValue(bool value) override;
    std::string toString() const override;
};

// The record's 8-bit pixel; each component is its byte / 255.
class PFColor final : public PFValue<Color> {
public:
    using PFValue::PFValue;
    utils::RGBA value() const override;
    void setValue(const utils::RGBA& value) override;
    std::string toString() const override;
};

// The record's value is the selected option's raw index in `layout`.
class PFPopup final : public Popup {
public:
    PFPopup(PF_ParamDef& param, PopupLayout layout) : param_(&param), layout_(std::move(layout)) {}
    PopupOption getValue() const override;
    void setValue(PopupOptionID id) override;

private:
    PF_ParamDef* param_;
    PopupLayout layout_;
};

namespace detail {
// The stable reference in the record's value handle, the handle locked until `lifetime` ends. No
// handle, or one the host can't lock, is a null-reference error.
void* pfArbitraryReference(const PF_HandleSuite1& handles, PF_ParamDef& param, const utils::Lifetime& lifetime);
// Replaces the reference inside the record's value handle (the old one is ended) with the one
// `makeReference` returns, then marks the record changed. No handle is a null-reference error, raised
// before anything is made.
void pfReplaceArbitrary(const PF_HandleSuite1& handles, PF_ParamDef& param,
                        const std::function<void*()>& makeReference);
} // namespace detail

// The object the record's value handle refers to; writing replaces it inside the same handle and marks
// the record changed.
template <class T>
class PFArbitrary final : public PFValue<Arbitrary<T>> {
public:
    // Acquires the handle suite now.
    PFArbitrary(const ae::SuitesProvider& suites, PF_ParamDef& param)
        : PFValue<Arbitrary<T>>(param), handles_(&suites.pfHandleSuite1())
    {}

    T getValue(const utils::Lifetime& lifetime) override
    {
        return ae::arbitrary::resolveValueReference<T>(
            detail::pfArbitraryReference(*handles_, this->param(), lifetime));
    }
    T getPrimitiveDisposableValue() override
    {
        return ae::aegp::withTemporaryLifetime([this](const utils::Lifetime& lifetime) { return getValue(lifetime); });
    }
    void setPrimitiveDisposableValue(T value) override
    {
        detail::pfReplaceArbitrary(*handles_, this->param(),
                                   [&value] { return ae::arbitrary::newValueReference<T>(std::move(value)); });
    }
    std::string toString() const override { return "PFArbitrary(param=" + addressText(&this->param()) + ")"; }

private:
    const PF_HandleSuite1* handles_;
};

} // namespace framework::param
