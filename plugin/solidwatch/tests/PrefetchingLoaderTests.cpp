// The analysis's frame loader: batches cut by the time and byte budgets and by the layer's range,
// batches in the direction of travel, and every rendered image handed out or released exactly once.
#include "AnalysisFixture.h"

#include "solidwatch/components/analysis/AdaptiveParallelPrefetchingLayerImageLoader.h"

#include "framework/utils/LoadImage.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace solidwatchtest;
using solidwatch::components::analysis::AdaptiveParallelPrefetchingLayerImageLoader;
using Loader = AdaptiveParallelPrefetchingLayerImageLoader;
using corvane::wn::Direction;
using std::chrono::milliseconds;

// Bytes that one 640×480 image counts against the byte budget, 12 per pixel: 640 × 480 × 12 =
// 3,686,400. A budget of 3 × bytes640x480 therefore holds exactly three such frames.
constexpr std::int64_t bytes640x480 = 640 * 480 * 12;

// The fixture records which frames were rendered, handed out and released, in order, through the
// loader's seams. Its clock moves only by the simulated render time.
class PrefetchingLoader : public AnalysisFixture {
protected:
    // A layer of that size whose frames run from layer frame 5 (its in point) to 40.5 (its out point,
    // rounded up: 41, which is not a frame of it).
    ae::aegp::Layer::ID addLayer(A_long width, A_long height)
    {
        hostsim::Comp& c = host.project().addComp("Comp", width, height, {1, 30});
        hostsim::Layer& l = host.project().addLayer(c, "Clip");
        l.inPoint = {5, 30};
        // At 30 frames per second, 71/60 s is 35.5 frames, so the layer ends at 5 + 35.5 = 40.5.
        l.duration = {71, 60};
        // The layer's ID pairs the layer with the item of the comp that holds it.
        return {l.id, ae::aegp::Item::ID{c.item->id}};
    }

    // A loader whose renders take `renderTime` on its clock and whose images are followed.
    Loader makeLoader(ae::aegp::Layer::ID layer, milliseconds renderTime = milliseconds(0),
                      std::int64_t byteBudget = Loader::defaultByteBudget)
    {
        Loader::Seams seams;
        // The seam throws for failAt before it renders, so a failing frame never appears in
        // rendered or frameOf. Each successful render advances clock by renderTime, and that is
        // the only way time passes for the time budget.
        seams.render = [this, renderTime](ae::aegp::Layer& l, ae::LayerFrame frame) {
            if (failAt == frame.value.frame) {
                throw std::runtime_error("the host can't render this frame");
            }
            corvane::wn::Image image = utils::loadImage(l, frame);
            clock += renderTime;
            rendered.push_back(frame.value.frame);
            // Keyed by the image's native pointer so that release and take can name the frame an
            // image came from. at() then fails on any image this seam did not make.
            frameOf[image.pointer()] = frame.value.frame;
            return image;
        };
        // The time budget is measured on this fake clock, so three 13 ms renders read as exactly
        // 39 ms whatever the real time.
        seams.now = [this] { return std::chrono::nanoseconds(clock); };
        seams.release = [this](corvane::wn::Image image) { released.push_back(frameOf.at(image.pointer())); };
        // The time budget stays at its default; only the byte budget and the render time vary
        // between tests.
        return Loader(layer, Loader::defaultTimeBudget, byteBudget, std::move(seams));
    }

    // Runs one loadAndPrefetch from frame in direction and returns the batch's frame numbers. They
    // come in ascending order whichever way the batch was rendered.
    std::vector<int> batchFrames(Loader& loader, Direction direction, int frame)
    {
        utils::LifetimeDefinition evaluation;
        // The evaluation lifetime spans only this call; the frames are read after it has ended.
        Loader::Batch batch = loader.loadAndPrefetch(direction, utils::Frame{frame}, evaluation.lifetime());
        evaluation.terminate();
        std::vector<int> frames;
        for (const utils::Frame f : batch.frames()) {
            frames.push_back(f.frame);
        }
        return frames;
    }

    // Runs `script` on a thread of its own, as the analysis worker, while this thread ticks.
    void onWorker(const std::function<void()>& script)
    {
        // Written by the worker and polled here. failure needs no atomic: it is read only after
        // join, which orders the worker's writes before the read.
        std::atomic<bool> done = false;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                script();
            } catch (...) {
                // An exception from the script is carried to the test thread instead of escaping
                // the worker thread.
                failure = std::current_exception();
            }
            done = true;
        });
        // Keeps the host ticking while the worker runs; finished is false when tickUntil gives up
        // before done is set.
        const bool finished = host.tickUntil([&] { return done.load(); });
        // Joined before the assertion, because ASSERT_TRUE returns from this function and
        // destroying a still-joinable std::thread terminates the program.
        worker.join();
        ASSERT_TRUE(finished);
        if (failure) {
            // Rethrown so that an exception escaping the script fails the test like one thrown
            // directly in it.
            std::rethrow_exception(failure);
        }
    }

    // Takes the frame from the loader and notes it as handed out.
    void take(Loader& loader, int frame)
    {
        const corvane::wn::Image image = loader.invoke(utils::Frame{frame});
        // Maps the image back to the frame it was rendered for; the tests compare these with the
        // requests.
        handedOut.push_back(frameOf.at(image.pointer()));
    }

    // Advanced only by the render seam.
    std::chrono::nanoseconds clock{0};
    // Frame whose render throws; -1 matches none of the frames these tests render.
    int failAt = -1;
    std::vector<int> rendered;
    // Image pointer to frame; operator[] in the seam overwrites an entry if a pointer comes back
    // for a newer frame.
    std::map<const wn_img3f*, int> frameOf;
    // Frames whose images the loader gave back unused, in release order.
    std::vector<int> released;
    std::vector<int> handedOut;
};

// Inclusive of both ends, and a negative step counts down: range(40, 35, -1) is 40, 39, 38, 37,
// 36, 35.
std::vector<int> range(int from, int to, int step = 1)
{
    std::vector<int> frames;
    for (int f = from; step > 0 ? f <= to : f >= to; f += step) {
        frames.push_back(f);
    }
    return frames;
}

TEST_F(PrefetchingLoader, ABatchEndsWhenABudgetIsUsedUpOrTheLayerEnds)
{
    struct Case {
        const char* name;
        A_long width, height;
        milliseconds renderTime;
        std::int64_t byteBudget;
        Direction direction;
        int frame;
        std::vector<int> frames; // ascending
    };
    const std::int64_t bytes = Loader::defaultByteBudget;
    // At the default byte budget the 640×480 cases stop at 21 images (5 to 25) and the full-HD
    // ones at 3: the image whose bytes cross the budget is kept. Time works the same way. One 50
    // ms render ends the batch, 30 ms allows 5 and 6, and 13 ms allows 5 to 8 because 39 ms still
    // leaves time for a fourth.
    const Case cases[] = {
        {"full HD: three images use the bytes up", 1920, 1080, milliseconds(0), bytes, Direction::FORWARD, 5,
         range(5, 7)},
        {"the crossing image stays", 640, 480, milliseconds(0), bytes, Direction::FORWARD, 5, range(5, 25)},
        {"backward", 1920, 1080, milliseconds(0), bytes, Direction::BACKWARD, 40, range(38, 40)},
        {"up to the out point", 640, 480, milliseconds(0), bytes, Direction::FORWARD, 30, range(30, 40)},
        {"down to the in point", 640, 480, milliseconds(0), bytes, Direction::BACKWARD, 10, range(5, 10)},
        {"slow renders", 640, 480, milliseconds(50), bytes, Direction::FORWARD, 5, {5}},
        {"the render that crosses the time stays", 640, 480, milliseconds(30), bytes, Direction::FORWARD, 5, {5, 6}},
        {"three renders of 13 ms leave time for a fourth", 640, 480, milliseconds(13), bytes, Direction::FORWARD, 5,
         range(5, 8)},
        {"an image larger than the budget", 640, 480, milliseconds(0), bytes640x480 - 1, Direction::BACKWARD, 20, {20}},
        {"before the in point", 640, 480, milliseconds(0), bytes, Direction::FORWARD, 4, {}},
        {"at the rounded-up out point", 640, 480, milliseconds(0), bytes, Direction::BACKWARD, 41, {}},
    };
    // A request outside frames 5 to 40 yields an empty batch. A single image larger than the byte
    // budget still yields the requested frame. A batch stops at the layer's end (30 to 40, 5 to
    // 10) before any budget is used up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layer and loader for each case, so no batch carries over between cases.
        Loader loader = makeLoader(addLayer(c.width, c.height), c.renderTime, c.byteBudget);
        EXPECT_EQ(batchFrames(loader, c.direction, c.frame), c.frames);
    }
}

TEST_F(PrefetchingLoader, RequestsAreServedFromBatchesInTheirDirectionOfTravel)
{
    // With room for three images, a batch is the requested frame and the next two in the direction
    // of travel.
    Loader loader = makeLoader(addLayer(640, 480), milliseconds(0), 3 * bytes640x480);
    onWorker([&] {
        // Forward, each batch starts at the first frame not yet rendered (5, 8, ..., 38), and 38,
        // 39, 40 reach the out point.
        for (int frame = 5; frame <= 40; ++frame) {
            take(loader, frame);
        }
        // The backward pass starts where the forward pass ended.
        for (int frame = 40; frame >= 35; --frame) {
            // Frames 40 down to 38 were already handed out going forward, so going backward
            // renders them again: 40, 39, 38, then 37, 36, 35.
            take(loader, frame);
        }
    });
    std::vector<int> expected;
    // Twelve forward batches of three cover 5 to 40 exactly: 12 × 3 = 36 frames.
    for (int start = 5; start <= 38; start += 3) {
        for (const int f : range(start, start + 2)) {
            expected.push_back(f);
        }
    }
    for (const int f : range(40, 35, -1)) {
        expected.push_back(f);
    }
    EXPECT_EQ(rendered, expected);
    std::vector<int> requested = range(5, 40);
    for (const int f : range(40, 35, -1)) {
        requested.push_back(f);
    }
    EXPECT_EQ(handedOut, requested) << "each request got its own frame";
    EXPECT_EQ(released, std::vector<int>()) << "every rendered frame was asked for";
}

TEST_F(PrefetchingLoader, EveryImageIsHandedOutOrReleasedOnce)
{
    Loader loader = makeLoader(addLayer(640, 480), milliseconds(0), 3 * bytes640x480);
    onWorker([&] {
        // Renders 5, 6, 7 and hands out 5; 6 and 7 stay in the batch.
        take(loader, 5);
        take(loader, 20); // 6 and 7 go
        // From here the render of 32 throws, so the batch for 30 stops after 30 and 31.
        failAt = 32;
        EXPECT_THROW(loader.invoke(utils::Frame{30}), framework::IdleManager::ComputationException); // 21, 22, 30, 31
        EXPECT_FALSE(loader.tryTakeFromCache(utils::Frame{31}).has_value()) << "nothing is left of the batch";
        // Rendering works again. The request for 41 fails without any render, because 41 lies past
        // the out point.
        failAt = -1;
        EXPECT_THROW(loader.invoke(utils::Frame{41}), utils::NullReferenceException) << "outside the layer";
        take(loader, 10); // backward from the last request served: 10, 9, 8
    });
    EXPECT_EQ(rendered, (std::vector<int>{5, 6, 7, 20, 21, 22, 30, 31, 10, 9, 8}));
    // The failed batch gave back 30 and 31, although 30 was the requested frame; the caller got
    // the exception instead.
    EXPECT_EQ(released, (std::vector<int>{6, 7, 21, 22, 30, 31}));
    // Releases what was still held from the last batch, 8 and 9, in ascending order.
    loader.cleanUp();
    EXPECT_EQ(released, (std::vector<int>{6, 7, 21, 22, 30, 31, 8, 9}));
    EXPECT_EQ(handedOut, (std::vector<int>{5, 20, 10}));
    // A second cleanUp finds nothing left to release.
    loader.cleanUp();
    EXPECT_EQ(released.size(), 8u) << "released once";
}

} // namespace
