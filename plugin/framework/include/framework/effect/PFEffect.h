// The view of one effect instance inside one host command. It reads what it can from the command's
// records; the host effect, the parameter array and the sequence-data record are each found on first
// use, at most once, under a lock of their own. Never kept beyond its command.
//
// A view made for Smart Render runs on a render thread while main-thread commands may change the
// instance's data or flatten it: it reads that data only through renderCopy(), and its live accessors
// (extra, resetableExtra, scheduler) refuse.
#pragma once

#include "framework/EcwPluginData.h"
#include "framework/SequenceData.h"
#include "framework/effect/Effect.h"
#include "framework/param/PFParamArray.h"

#include "ae/InData.h"
#include "ae/OutData.h"
#include "ae/Params.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"

namespace framework::effect {

class PFEffect final : public Effect {
public:
    // The command a view serves.
    enum class Purpose {
        Command, // any command on the host's main thread
        Render, // Smart Render, on a render thread
    };

    // Makes no host call. `params` must outlive the view.
    PFEffect(const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
             std::shared_ptr<const ecw::EcwParamInfoStorage> storage, const utils::Lifetime& lifetime,
             Purpose purpose = Purpose::Command);

    ae::LayerFrame currentLayerFrame() override;
    const std::shared_ptr<const ecw::EcwParamInfoStorage>& ecwParamInfoStorage() const override { return storage_; }
    std::int32_t width() override { return inData_.width(); }
    std::int32_t height() override { return inData_.height(); }
    float pixelAspectRatio() override;
    ae::aegp::Effect::ID id() override { return hostEffect()->id(); }
    std::shared_ptr<ae::aegp::Layer> layer() override { return hostEffect()->layer(); }
    const utils::Lifetime& lifetime() const override { return lifetime_; }
    std::string name() override { return hostEffect()->name(); }
    param::ParamArray& paramArray() override;
    // A new scheduler over the map under "EffectScheduler" in resetableExtra (made when absent). A
    // render view fails with an illegal-state error.
    EffectScheduler scheduler() override;
    bool selected() override { return hostEffect()->selected(); }
    void select() override { hostEffect()->select(); }

    // The instance's live maps: writes change its sequence data in place. A render view fails with an
    // illegal-state error.
    utils::Dynamic::Map extra() { return liveData()->extra; }
    utils::Dynamic::Map resetableExtra() { return liveData()->resetableExtra; }
    // Copies of both maps as the last main-thread command of the instance left them; safe on any thread.
    std::shared_ptr<const EcwPluginRenderCopy> renderCopy();
    Purpose purpose() const { return purpose_; }

    const ae::InData& inData() const { return inData_; }
    const ae::OutData& outData() const { return outData_; }
    ae::Params& params() const { return *params_; }
    const ae::SuitesProvider& suites() const { return suites_; }
    // The instance's host effect, found through the anchor parameter's stream.
    std::shared_ptr<ae::aegp::Effect> hostEffect();

private:
    std::shared_ptr<EcwPluginData> pluginData();
    // The record for reading and changing its maps; refused in a render view.
    std::shared_ptr<EcwPluginData> liveData();

    ae::InData inData_;
    ae::OutData outData_;
    ae::Params* params_;
    std::shared_ptr<const ecw::EcwParamInfoStorage> storage_;
    utils::Lifetime lifetime_;
    ae::aegp::Kept<std::shared_ptr<ae::aegp::Effect>> hostEffect_;
    ae::SuitesProvider suites_;
    ae::aegp::Kept<std::shared_ptr<param::PFParamArray>> paramArray_;
    ae::aegp::Kept<std::shared_ptr<EcwPluginData>> pluginData_;
    ae::aegp::Kept<RenderSource> renderSource_;
    std::unique_ptr<ae::SuitesProvider> effectSuites_; // made with the host effect, which refers to it
    Purpose purpose_;
};

} // namespace framework::effect
