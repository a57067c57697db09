// Typed views of one parameter's value, the same inside a host command (over the command's parameter
// record) and outside (over the parameter's stream). A view reads the record or stream as the kind
// asked for without checking the declared kind: convert a parameter only to the kind it was declared
// with.
#pragma once

#include "framework/Popup.h"

#include "utils/Lifetime.h"
#include "utils/RGBA.h"

#include <string>
#include <typeinfo>

namespace framework::param {

// A value record over one parameter record or stream: equal to a view of the same kind over the same
// object.
class ValueView {
public:
    virtual ~ValueView() = default;
    // "PFSlider(param=0x...)", "AEGPSlider(stream=ParamStream@0x...)".
    virtual std::string toString() const = 0;

    friend bool operator==(const ValueView& a, const ValueView& b)
    {
        return typeid(a) == typeid(b) && a.wrapped() == b.wrapped();
    }

protected:
    virtual const void* wrapped() const = 0;
};

class Slider : public ValueView {
public:
    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
};

// Degrees.
class Angle : public ValueView {
public:
    virtual double value() const = 0;
    virtual void setValue(double degrees) = 0;
};

class Checkbox : public ValueView {
public:
    virtual bool value() const = 0;
    virtual void setValue(bool value) = 0;
};

// Components from 0 to 1.
class Color : public ValueView {
public:
    virtual utils::RGBA value() const = 0;
    virtual void setValue(const utils::RGBA& value) = 0;
};

// A popup read through the layout it was declared with. A value on a separator, or an option the
// layout lacks, is a null-reference error; a value outside the layout an index error.
class Popup {
public:
    virtual ~Popup() = default;
    virtual PopupOption getValue() const = 0;
    virtual void setValue(PopupOptionID id) = 0;
};

// An arbitrary-data parameter holding values of T: the live object its value handle refers to, not a
// copy. Nullable T (std::shared_ptr, std::optional) reads an empty handle as none.
template <class T>
class Arbitrary : public ValueView {
public:
    // The value, with the handle kept locked until `lifetime` ends.
    virtual T getValue(const utils::Lifetime& lifetime) = 0;
    // The value, the handle unlocked again before returning: for values that stay valid unlocked.
    virtual T getPrimitiveDisposableValue() = 0;
    virtual void setPrimitiveDisposableValue(T value) = 0;
};

// Text of an address, for the text forms of the views.
std::string addressText(const void* address);

} // namespace framework::param
