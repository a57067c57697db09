// Parameters by id. Effect code never addresses a host parameter by index: it asks a ParamArray for
// the parameter with a given id and converts it to the view of its kind. Inside a host command the
// values are the command's parameter records (PFParamArray); outside, the static values of the
// parameter streams (AEGPParamArray, main thread only).
#pragma once

#include "framework/ecw/ParamInfoStorage.h"
#include "framework/param/AEGPValues.h"
#include "framework/param/PFValues.h"

#include "ae/Params.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/ParamStream.h"
#include "params/ParamId.h"
#include "utils/Lifetime.h"

#include <memory>
#include <optional>
#include <unordered_map>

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

// --- Inside a host command -------------------------------------------------------------------------

class PFParam final : public Param {
public:
    // `makeStream` makes the parameter's stream on the first toStream.
    PFParam(const ae::SuitesProvider& suites, PF_ParamDef& record,
            std::function<std::shared_ptr<ae::aegp::ParamStream>()> makeStream)
        : suites_(&suites), record_(&record), makeStream_(std::move(makeStream))
    {}

    std::unique_ptr<Slider> toSlider() override { return std::make_unique<PFSlider>(*record_); }
    std::unique_ptr<Angle> toAngle() override { return std::make_unique<PFAngle>(*record_); }
    std::unique_ptr<Checkbox> toCheckbox() override { return std::make_unique<PFCheckbox>(*record_); }
    std::unique_ptr<Color> toColor() override { return std::make_unique<PFColor>(*record_); }
    std::unique_ptr<Popup> toPopup(PopupLayout layout) override
    {
        return std::make_unique<PFPopup>(*record_, std::move(layout));
    }
    std::shared_ptr<ae::aegp::ParamStream> toStream() override;

    PF_ParamDef& record() const { return *record_; }

protected:
    ArbitrarySource arbitrarySource() override { return ArbitrarySource{suites_, record_, nullptr}; }

private:
    const ae::SuitesProvider* suites_;
    PF_ParamDef* record_;
    std::function<std::shared_ptr<ae::aegp::ParamStream>()> makeStream_;
    std::shared_ptr<ae::aegp::ParamStream> stream_;
};

// The parameters of one command. Lives as long as the command; used on the command's thread only.
class PFParamArray final : public ParamArray {
public:
    // Every argument must outlive the array. Records come from `params` (the command's array, or
    // records checked out on first use); streams are made on `lifetime`.
    PFParamArray(const ae::SuitesProvider& suites, ae::Params& params,
                 std::shared_ptr<const ecw::EcwParamInfoStorage> storage, std::shared_ptr<ae::aegp::Effect> effect,
                 const utils::Lifetime& lifetime);

    Param& get(const params::ParamId& id) override;

private:
    const ae::SuitesProvider* suites_;
    ae::Params* params_;
    std::shared_ptr<const ecw::EcwParamInfoStorage> storage_;
    std::shared_ptr<ae::aegp::Effect> effect_;
    utils::Lifetime lifetime_;
    std::unordered_map<params::ParamId, std::unique_ptr<PFParam>> cache_;
};

// --- Outside host commands -------------------------------------------------------------------------

class AEGPParam final : public Param {
public:
    explicit AEGPParam(std::shared_ptr<ae::aegp::ParamStream> stream) : stream_(std::move(stream)) {}

    std::unique_ptr<Slider> toSlider() override { return std::make_unique<AEGPSlider>(stream_); }
    std::unique_ptr<Angle> toAngle() override { return std::make_unique<AEGPAngle>(stream_); }
    std::unique_ptr<Checkbox> toCheckbox() override { return std::make_unique<AEGPCheckbox>(stream_); }
    std::unique_ptr<Color> toColor() override { return std::make_unique<AEGPColor>(stream_); }
    std::unique_ptr<Popup> toPopup(PopupLayout layout) override
    {
        return std::make_unique<AEGPPopup>(stream_, std::move(layout));
    }
    std::shared_ptr<ae::aegp::ParamStream> toStream() override { return stream_; }

protected:
    ArbitrarySource arbitrarySource() override { return ArbitrarySource{nullptr, nullptr, stream_}; }

private:
    std::shared_ptr<ae::aegp::ParamStream> stream_;
};

// The parameters of an effect outside commands; its streams are made on `lifetime`. Main thread only.
class AEGPParamArray final : public ParamArray {
public:
    AEGPParamArray(std::shared_ptr<ae::aegp::Effect> effect, std::shared_ptr<const ecw::EcwParamInfoStorage> storage,
                   const utils::Lifetime& lifetime);

    Param& get(const params::ParamId& id) override;

private:
    std::shared_ptr<ae::aegp::Effect> effect_;
    std::shared_ptr<const ecw::EcwParamInfoStorage> storage_;
    utils::Lifetime lifetime_;
    std::unordered_map<params::ParamId, std::unique_ptr<AEGPParam>> cache_;
};

} // namespace framework::param
