// Time navigation over a layer's frames.
#include "framework/utils/KeyframeNavigation.h"

#include "ae/aegp/Comp.h"

namespace utils {

void switchToFrame(framework::effect::Effect& effect, ae::LayerFrame frame)
{
    // Converts the layer frame to layer time, then sets the layer's comp to the matching comp
    // time.
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    const ae::LayerTime time = ae::LayerTime::fromFrame(layer, frame);
    layer->comp()->setTime(time.toCompTime());
}

void switchToNextKeyframe(framework::effect::Effect& effect, bool forward, const std::vector<Frame>& keyframes)
{
    if (keyframes.empty()) {
        throw NoSuchElementException("List is empty.");
    }
    // The scans assume ascending keyframes. With keys 5, 10 and 20 at frame 10, forward picks 20
    // and backward picks 5; with no key past the current frame, forward stays on the last key and
    // backward on the first.
    const std::int32_t current = effect.currentLayerFrame().value.frame;
    Frame chosen = forward ? keyframes.back() : keyframes.front();
    if (forward) {
        for (const Frame key : keyframes) {
            if (key.frame > current) {
                chosen = key;
                break;
            }
        }
    } else {
        for (auto key = keyframes.rbegin(); key != keyframes.rend(); ++key) {
            if (key->frame < current) {
                chosen = *key;
                break;
            }
        }
    }
    switchToFrame(effect, ae::LayerFrame{chosen});
}

} // namespace utils
