// Batches of rendered layer frames for the analysis worker.
#include "solidwatch/components/analysis/AdaptiveParallelPrefetchingLayerImageLoader.h"

#include "framework/AegpGlobals.h"
#include "framework/IdleManager.h"
#include "framework/utils/LoadImage.h"

#include "ae/SuitesProvider.h"
#include "utils/Exceptions.h"

#include <utility>

namespace solidwatch::components::analysis {
namespace {

using corvane::wn::Image;
using Loader = AdaptiveParallelPrefetchingLayerImageLoader;

// Each seam left empty gets its default: rendering through utils::loadImage, the steady clock's
// time since its epoch, and a release that just drops the image; seams already set are kept.
Loader::Seams withDefaults(Loader::Seams seams)
{
    if (!seams.render) {
        seams.render = [](ae::aegp::Layer& layer, ae::LayerFrame frame) { return utils::loadImage(layer, frame); };
    }
    if (!seams.now) {
        seams.now = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
    }
    if (!seams.release) {
        seams.release = [](Image) {};
    }
    return seams;
}

// The bytes the core's image takes: three 32-bit floats a pixel, in 64 bits.
std::int64_t imageBytes(const Image& image)
{
    const auto width = static_cast<std::int64_t>(wn_img3f_width(image.pointer()));
    const auto height = static_cast<std::int64_t>(wn_img3f_height(image.pointer()));
    // Worked in 64 bits so large frames can't overflow: 1920 × 1080 gives 2,073,600 pixels,
    // 24,883,200 bytes.
    return width * height * 12;
}

} // namespace

Loader::Batch::~Batch()
{
    // Every image still in the batch when it ends goes to the release seam.
    for (auto& [frame, image] : images_) {
        release_(std::move(image));
    }
}

void Loader::Batch::put(utils::Frame frame, Image image)
{
    // A frame put twice keeps the later image.
    images_.insert_or_assign(frame, std::move(image));
}

std::optional<Image> Loader::Batch::take(utils::Frame frame)
{
    // Taking removes the image, so a frame is handed out at most once per batch; a second take of
    // it gives none.
    const auto found = images_.find(frame);
    if (found == images_.end()) {
        return std::nullopt;
    }
    Image image = std::move(found->second);
    images_.erase(found);
    return image;
}

std::vector<utils::Frame> Loader::Batch::frames() const
{
    std::vector<utils::Frame> frames;
    frames.reserve(images_.size());
    for (const auto& entry : images_) {
        frames.push_back(entry.first);
    }
    return frames;
}

Loader::AdaptiveParallelPrefetchingLayerImageLoader(ae::aegp::Layer::ID layer, std::chrono::nanoseconds timeBudget,
                                                    std::int64_t byteBudget, Seams seams)
    : layer_(layer), timeBudget_(timeBudget), byteBudget_(byteBudget), seams_(withDefaults(std::move(seams)))
{}

// On a miss the whole batch is replaced: the old one is dropped (its images released) and a new
// one is loaded from `frame` in the direction of travel, through the idle manager's thread-safe
// evaluation. Forward when no frame was asked before or the last one was earlier; otherwise
// backward, so last 10 then 5, or 10 then 10, loads backward from the asked frame.
Image Loader::invoke(utils::Frame frame)
{
    std::optional<Image> image = tryTakeFromCache(frame);
    if (!image) {
        const bool forward = !last_ || *last_ < frame;
        const corvane::wn::Direction direction =
            forward ? corvane::wn::Direction::FORWARD : corvane::wn::Direction::BACKWARD;
        cache_.reset();
        cache_.emplace(
            framework::idleManager().threadSafeEval([this, direction, frame](const utils::Lifetime& lifetime) {
                return loadAndPrefetch(direction, frame, lifetime);
            }));
        image = tryTakeFromCache(frame);
        // An empty batch means the asked frame was outside the layer's range or both budgets were
        // already spent.
        if (!image) {
            throw utils::NullReferenceException("Frame " + std::to_string(frame.frame) +
                                                " lies outside the layer's frames.");
        }
    }
    // The previous frame is recorded only after a frame was delivered.
    last_ = frame;
    return std::move(*image);
}

std::optional<Image> Loader::tryTakeFromCache(utils::Frame frame)
{
    if (!cache_) {
        return std::nullopt;
    }
    return cache_->take(frame);
}

Loader::Batch Loader::loadAndPrefetch(corvane::wn::Direction direction, utils::Frame frame,
                                      const utils::Lifetime& lifetime)
{
    const ae::SuitesProvider suites(framework::aegpPicaBasicP(), lifetime);
    // The layer is looked up by its ID on every batch, so a layer deleted since the last batch
    // raises here.
    const std::shared_ptr<ae::aegp::Layer> layer =
        ae::aegp::Layer::getByID(layer_, framework::aegpPluginIdAtomic.load(), suites, lifetime);
    if (!layer) {
        throw utils::NullReferenceException("The analysed layer is gone.");
    }
    // In point floored and out point ceiled: the range [first, end) covers every frame the layer
    // touches, `end` itself excluded.
    const utils::Frame first = layer->inPoint().toLayerFrame(ae::OnNonIntegerFrame::FLOOR).value;
    const utils::Frame end = layer->outPoint().toLayerFrame(ae::OnNonIntegerFrame::CEIL).value;
    const std::int64_t step = direction == corvane::wn::Direction::FORWARD ? 1 : -1;

    std::chrono::nanoseconds timeLeft = timeBudget_;
    std::int64_t bytesLeft = byteBudget_;
    Batch batch(seams_.release);
    // Wide, so stepping past either end of the 32-bit range can't wrap.
    for (std::int64_t current = frame.frame;
         timeLeft.count() > 0 && bytesLeft > 0 && first.frame <= current && current < end.frame; current += step) {
        const utils::Frame at{static_cast<std::int32_t>(current)};
        const std::chrono::nanoseconds started = seams_.now();
        Image image = seams_.render(*layer, ae::LayerFrame{at});
        // Only the render call's own time counts against the time budget.
        timeLeft -= seams_.now() - started;
        bytesLeft -= imageBytes(image);
        batch.put(at, std::move(image));
    }
    return batch;
}

void Loader::cleanUp()
{
    // Dropping the batch releases every image it still holds through the release seam.
    cache_.reset();
}

} // namespace solidwatch::components::analysis
