// An effect view of neither implementation, for code that needs only a few of its members: every
// member answers a neutral value or fails as not implemented; tests override what they use.
#pragma once

#include "framework/effect/Effect.h"

#include "utils/Exceptions.h"

namespace frameworktest {

class FakeEffect : public framework::effect::Effect {
public:
    ae::LayerFrame currentLayerFrame() override { return {}; }
    const std::shared_ptr<const framework::ecw::EcwParamInfoStorage>& ecwParamInfoStorage() const override
    {
        return storage_;
    }
    std::int32_t width() override { return 0; }
    std::int32_t height() override { return 0; }
    float pixelAspectRatio() override { return 1; }
    ae::aegp::Effect::ID id() override { return {}; }
    std::shared_ptr<ae::aegp::Layer> layer() override { return nullptr; }
    const utils::Lifetime& lifetime() const override { throw utils::NotImplementedError(); }
    std::string name() override { return {}; }
    framework::param::ParamArray& paramArray() override { throw utils::NotImplementedError(); }
    framework::EffectScheduler scheduler() override { throw utils::NotImplementedError(); }
    bool selected() override { return false; }
    void select() override {}

private:
    std::shared_ptr<const framework::ecw::EcwParamInfoStorage> storage_;
};

} // namespace frameworktest
