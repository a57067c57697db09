// The parameters of an effect by id outside host commands, over the parameter streams.
#pragma once

#include "framework/ecw/ParamInfoStorage.h"
#include "framework/param/Param.h"

#include "ae/aegp/Effect.h"
#include "utils/Lifetime.h"

#include <memory>
#include <unordered_map>

namespace framework::param {

// Every conversion wraps the one stream given at construction, so views made from the same
// AEGPParam wrap the same stream object and compare equal.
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
    // Suites and record stay null, so Param::toArbitrary takes its stream branch and builds an
    // AEGPArbitrary over the static value.
    ArbitrarySource arbitrarySource() override { return ArbitrarySource{nullptr, nullptr, stream_}; }

private:
    std::shared_ptr<ae::aegp::ParamStream> stream_;
};

// The parameters of an effect outside commands; its streams are made on `lifetime`. Main thread only.
class AEGPParamArray final : public ParamArray {
public:
    AEGPParamArray(std::shared_ptr<ae::aegp::Effect> effect, std::shared_ptr<const ecw::EcwParamInfoStorage> storage,
                   const utils::Lifetime& lifetime);

    // The reference points at the object owned by a unique_ptr in cache_, which keeps its address
    // when the map grows, so earlier references stay valid while the array lives.
    Param& get(const params::ParamId& id) override;

private:
    std::shared_ptr<ae::aegp::Effect> effect_;
    std::shared_ptr<const ecw::EcwParamInfoStorage> storage_;
    utils::Lifetime lifetime_;
    // One entry per id asked for, filled by get.
    std::unordered_map<params::ParamId, std::unique_ptr<AEGPParam>> cache_;
};

} // namespace framework::param
