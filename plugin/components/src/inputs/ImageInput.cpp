// Layer frames for a core tracker, the layer found again on every call.
#include "components/inputs/ImageInput.h"

#include "ae/SuitesProvider.h"
#include "ae/Time.h"
#include "framework/AegpGlobals.h"
#include "framework/utils/LoadImage.h"
#include "utils/Exceptions.h"

#include <memory>

namespace components::inputs {

namespace {

// Runs `body` with the layer on a lifetime of its own, ended before this returns, so the call leaves
// no suite acquired and no layer handle open.
template <class F>
auto withLayer(const ae::aegp::Layer::ID& id, F&& body)
{
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        // Kept until the lifetime's last action: the layer reads its suites through it.
        auto suites = std::make_shared<ae::SuitesProvider>(framework::aegpPicaBasicP(), lifetime);
        lifetime.defer([suites] {});
        const std::shared_ptr<ae::aegp::Layer> layer =
            ae::aegp::Layer::getByID(id, framework::aegpPluginIdAtomic.load(), *suites, lifetime);
        if (!layer) {
            throw utils::NullReferenceException("Required value was null.");
        }
        return body(layer);
    });
}

// The frame before `frame`, held at the smallest frame.
utils::Frame previous(utils::Frame frame)
{
    return frame == utils::Frame::MIN ? frame : utils::Frame{frame.frame - 1};
}

// From the in point rounded down to the frame before the out point rounded down.
bool isValidFrame(const std::shared_ptr<ae::aegp::Layer>& layer, utils::Frame frame)
{
    const utils::Frame lower = layer->inPoint().toLayerFrame(ae::OnNonIntegerFrame::FLOOR).value;
    const utils::Frame end = layer->outPoint().toLayerFrame(ae::OnNonIntegerFrame::FLOOR).value;
    return lower <= frame && frame < end;
}

} // namespace

utils::Frame ImageInput::firstFrame()
{
    return withLayer(layer_, [](const std::shared_ptr<ae::aegp::Layer>& layer) {
        return layer->inPoint().toLayerFrame(ae::OnNonIntegerFrame::FLOOR).value;
    });
}

utils::Frame ImageInput::lastFrame()
{
    return withLayer(layer_, [](const std::shared_ptr<ae::aegp::Layer>& layer) {
        return previous(layer->outPoint().toLayerFrame(ae::OnNonIntegerFrame::CEIL).value);
    });
}

std::optional<utils::Hash> ImageInput::hash(utils::Frame frame)
{
    return withLayer(layer_, [frame](const std::shared_ptr<ae::aegp::Layer>& layer) -> std::optional<utils::Hash> {
        if (!isValidFrame(layer, frame)) {
            return std::nullopt;
        }
        return utils::Hash::of(static_cast<std::int64_t>(frame.frame));
    });
}

std::optional<corvane::wn::Image> ImageInput::load(utils::Frame frame)
{
    return withLayer(layer_,
                     [frame](const std::shared_ptr<ae::aegp::Layer>& layer) -> std::optional<corvane::wn::Image> {
                         if (!isValidFrame(layer, frame)) {
                             return std::nullopt;
                         }
                         return utils::loadImage(*layer, ae::LayerFrame{frame});
                     });
}

} // namespace components::inputs
