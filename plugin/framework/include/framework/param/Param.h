// Parameters by id. Effect code never addresses a host parameter by index: it asks a ParamArray for
// the parameter with a given id and converts it to the view of its kind. Inside a host command the
// values are the command's parameter records (PFParamArray.h); outside, the static values of the
// parameter streams (AEGPParamArray.h, main thread only).
#pragma once

#include "framework/param/AEGPValues.h"
#include "framework/param/PFValues.h"

#include "ae/SuitesProvider.h"
#include "ae/aegp/ParamStream.h"
#include "params/ParamId.h"

#include <memory>

namespace framework::param {

// One parameter; each conversion wraps the same record or stream in a new view of its kind.
class Param {
public:
    virtual ~Param() = default;

    virtual std::unique_ptr<Slider> toSlider() = 0;
    virtual std::unique_ptr<Angle> toAngle() = 0;
    virtual std::unique_ptr<Checkbox> toCheckbox() = 0;
    virtual std::unique_ptr<Color> toColor() = 0;
    // `layout` is the layout the popup was declared with.
    virtual std::unique_ptr<Popup> toPopup(PopupLayout layout) = 0;
    template <class T>
    std::unique_ptr<Arbitrary<T>> toArbitrary();
    // The parameter's stream in the host project (inside a command: made on the first call and kept).
    virtual std::shared_ptr<ae::aegp::ParamStream> toStream() = 0;

protected:
    // Where an arbitrary-data value lives: the command's record (with its suites) or the stream.
    struct ArbitrarySource {
        const ae::SuitesProvider* suites = nullptr;
        PF_ParamDef* record = nullptr;
        std::shared_ptr<ae::aegp::ParamStream> stream;
    };
    virtual ArbitrarySource arbitrarySource() = 0;
};

template <class T>
std::unique_ptr<Arbitrary<T>> Param::toArbitrary()
{
    ArbitrarySource source = arbitrarySource();
    if (source.record) {
        return std::make_unique<PFArbitrary<T>>(*source.suites, *source.record);
    }
    return std::make_unique<AEGPArbitrary<T>>(std::move(source.stream));
}

class ParamArray {
public:
    virtual ~ParamArray() = default;
    // The parameter of `id`, made on the first request and kept: the same object every time. An id the
    // effect did not declare is a null-reference error and caches nothing.
    virtual Param& get(const params::ParamId& id) = 0;
};

} // namespace framework::param
