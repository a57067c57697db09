// The frames of the layer an effect is applied to, as a core tracker's image input. It keeps only the
// layer's identity and finds the layer again in every call, inside host commands and on idle ticks
// alike, so it may outlive the command that made it.
#pragma once

#include "ae/aegp/Layer.h"
#include "corvane/wn/TrackerInputs.h"
#include "framework/effect/Effect.h"

#include <optional>

namespace components::inputs {

class ImageInput final : public corvane::wn::ImageInput {
public:
    explicit ImageInput(ae::aegp::Layer::ID layer) : layer_(layer) {}
    // Over the layer of the effect view.
    explicit ImageInput(framework::effect::Effect& effect) : layer_(effect.layer()->id()) {}

    const ae::aegp::Layer::ID& layerID() const { return layer_; }

    // The in point, rounded down to a frame.
    utils::Frame firstFrame() override;
    // The out point rounded up to a frame, minus one: the frame that holds the out point.
    utils::Frame lastFrame() override;
    // The frame number alone, widened with its sign, for a valid frame; none otherwise. Valid frames
    // run from the in point rounded down to the out point rounded down, minus one.
    std::optional<utils::Hash> hash(utils::Frame frame) override;
    // The layer rendered at a valid frame as a core image; none otherwise.
    std::optional<corvane::wn::Image> load(utils::Frame frame) override;

    // Every operation fails with a null-reference error once the host no longer has the layer.

private:
    ae::aegp::Layer::ID layer_;
};

} // namespace components::inputs
