// The frames of the analysed layer for the core's analysis. The core asks for one frame at a time on
// the analysis worker, but only the host's main thread may render, and each trip there waits for an
// idle tick; so a miss has the main thread render the requested frame and the frames after it in the
// direction of travel until a time or a byte budget is used up, and later requests are served from
// that batch.
//
// Images are owned by the loader's batch until handed out; handed out, they belong to the caller (the
// core frees them). The worker and the main thread never use a batch at the same time: the worker
// waits while the main thread renders, and gets the batch only once the rendering has ended.
#pragma once

#include "ae/Time.h"
#include "ae/aegp/Layer.h"
#include "corvane/wn/Image.h"
#include "corvane/wn/TrackerValues.h"
#include "utils/Frame.h"
#include "utils/Lifetime.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace solidwatch::components::analysis {

class AdaptiveParallelPrefetchingLayerImageLoader {
public:
    // A monotonic clock's reading.
    using Clock = std::function<std::chrono::nanoseconds()>;
    // Renders the layer at a frame as a core image (main thread).
    using Render = std::function<corvane::wn::Image(ae::aegp::Layer&, ae::LayerFrame)>;
    // Frees an image that was never handed out.
    using Release = std::function<void(corvane::wn::Image)>;

    // What the loader calls out to; tests replace them to measure a render or count the images.
    struct Seams {
        Render render; // default: utils::loadImage
        Clock now; // default: std::chrono::steady_clock
        Release release; // default: the image is freed
    };

    // Rendered frames by frame number. The images left in a batch when it goes are released.
    class Batch {
    public:
        explicit Batch(Release release) : release_(std::move(release)) {}
        // The moved-from batch is left empty.
        Batch(Batch&& other) : images_(std::exchange(other.images_, {})), release_(other.release_) {}
        Batch& operator=(Batch&&) = delete;
        ~Batch();

        void put(utils::Frame frame, corvane::wn::Image image);
        // The image of the frame, which leaves the batch; none when the batch lacks it.
        std::optional<corvane::wn::Image> take(utils::Frame frame);
        // The frames held, in ascending order.
        std::vector<utils::Frame> frames() const;

    private:
        std::map<utils::Frame, corvane::wn::Image> images_;
        Release release_;
    };

    static constexpr std::chrono::milliseconds defaultTimeBudget{40};
    // Three 1920 x 1080 images of three 32-bit floats a pixel.
    static constexpr std::int64_t defaultByteBudget = 74649600;

    AdaptiveParallelPrefetchingLayerImageLoader(ae::aegp::Layer::ID layer, std::chrono::nanoseconds timeBudget,
                                                std::int64_t byteBudget, Seams seams = {});

    // Analysis worker: the frame's image, from the current batch or from a new one rendered on the main
    // thread (the caller waits for an idle tick). A frame outside the layer's range, a layer that is
    // gone or a failed render raises; the batch is then empty.
    corvane::wn::Image invoke(utils::Frame frame);
    // Analysis worker: the frame's image taken out of the current batch, or none.
    std::optional<corvane::wn::Image> tryTakeFromCache(utils::Frame frame);
    // Main thread: renders `frame` and the frames after it in `direction` while both budgets last and
    // the frames lie in the layer's range, in point included, rounded-up out point excluded. The frame
    // that uses a budget up stays in the batch. A failure releases the images already made.
    Batch loadAndPrefetch(corvane::wn::Direction direction, utils::Frame frame, const utils::Lifetime& lifetime);
    // Releases the images left in the current batch.
    void cleanUp();

private:
    ae::aegp::Layer::ID layer_;
    std::chrono::nanoseconds timeBudget_;
    std::int64_t byteBudget_;
    Seams seams_;
    std::optional<Batch> cache_;
    std::optional<utils::Frame> last_;
};

} // namespace solidwatch::components::analysis
