// The parameters of one host command by id, over the command's parameter records.
#pragma once

#include "framework/ecw/ParamInfoStorage.h"
#include "framework/param/Param.h"

#include "ae/Params.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/Effect.h"
#include "utils/Lifetime.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace framework::param {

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

} // namespace framework::param
