// The frames of the effect's layer as a core tracker's image input.
#include "HostFixture.h"

#include "components/inputs/ImageInput.h"

#include "corvane/wn/TrackerInputs.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using components::inputs::ImageInput;

// `SetUp` makes the effect, so `layer` and `comp` exist before each test body runs.
class LayerImages : public componentstest::HostFixture {
protected:
    void SetUp() override { makeEffect(); }

    // Every suite acquired so far has been given back.
    void expectNoSuiteHeld()
    {
        // Each broker event is either an acquire or a release. Equal counts mean no suite is left
        // held.
        int acquired = 0, released = 0;
        for (const auto& event : host.broker().events()) {
            (event.acquire ? acquired : released) += 1;
        }
        EXPECT_EQ(acquired, released);
    }

    // The input is built only from the layer id and the composition's item id, not from a live
    // handle.
    ImageInput input() const { return ImageInput(ae::aegp::Layer::ID{layer->id, ae::aegp::Item::ID{comp->item->id}}); }
};

// In and out points in frames of 1/30 s; a frame is valid from the in point rounded down to the frame
// before the out point rounded down.
TEST_F(LayerImages, FrameRangeAndHashesFollowTheInAndOutPoints)
{
    // Times are rational seconds. For example, an in point of 124/300 s is 12.4 frames and a
    // duration of 20/30 s is 20 frames, so the out point is 32.4. The table expects `firstFrame`
    // 12 and `lastFrame` 32, while hashes exist only for frames 12 to 31.
    const struct {
        const char* what;
        A_Time inPoint, duration;
        std::int32_t first, last;
        std::vector<std::int32_t> valid, invalid;
    } cases[] = {
        {"in 0, out 100", {0, 30}, {100, 30}, 0, 99, {0, 50, 99}, {100, -1, -100}},
        {"in 12.4 frames", {124, 300}, {20, 30}, 12, 32, {12, 31}, {11, 32, 33}},
        {"out 50.5 frames", {0, 30}, {505, 300}, 0, 50, {0, 49}, {50, 51}},
        {"negative in point", {-3, 30}, {10, 30}, -3, 6, {-3, -1, 6}, {-4, 7}},
    };
    for (const auto& c : cases) {
        layer->inPoint = c.inPoint;
        layer->duration = c.duration;
        ImageInput images = input();
        EXPECT_EQ(images.firstFrame().frame, c.first) << c.what;
        EXPECT_EQ(images.lastFrame().frame, c.last) << c.what;
        for (std::int32_t f : c.valid) {
            // A valid frame's hash is its number sign-extended to 64 bits, so negative frames map
            // to large unsigned values.
            EXPECT_EQ(images.hash(utils::Frame{f}),
                      utils::Hash{static_cast<std::uint64_t>(static_cast<std::int64_t>(f))})
                << c.what << ", frame " << f;
        }
        for (std::int32_t f : c.invalid) {
            EXPECT_FALSE(images.hash(utils::Frame{f})) << c.what << ", frame " << f;
            EXPECT_FALSE(images.load(utils::Frame{f})) << c.what << ", frame " << f;
        }
    }
    // Frames outside the range fail without asking the host to render anything.
    EXPECT_EQ(host.log().count("AEGP_RenderAndCheckoutLayerFrame"), 0) << "no frame is rendered for none";
    layer->inPoint = {-3, 30};
    EXPECT_EQ(input().hash(utils::Frame{-1})->hash, ~std::uint64_t{0}) << "frame -1: every bit set";
    hostsim::Layer& other = host.project().addLayer(*comp, "Other");
    // Built from a second layer of the same composition and then copied, to show that the hash
    // ignores which layer it came from.
    const ImageInput otherImages(ae::aegp::Layer::ID{other.id, ae::aegp::Item::ID{comp->item->id}});
    EXPECT_EQ(ImageInput(otherImages).hash(utils::Frame{5}), input().hash(utils::Frame{5})) << "the frame alone";
    expectNoSuiteHeld();
}

// Frames whose pixels encode frame, column and row reach the core exactly as the host's three depths
// convert: 8-bit × the float nearest 1/255, 16-bit ÷ 32768, float unchanged; bottom row first.
TEST_F(LayerImages, LoadRendersTheAskedFrameAtEveryDepth)
{
    // A small 4×3 layer whose current time is frame 9, so a load of frame 4 can only match if the
    // asked frame, not the current one, is rendered.
    layer->width = 4;
    layer->height = 3;
    comp->item->currentTime = {9, 30};
    const AEGP_WorldType depths[] = {AEGP_WorldType_8, AEGP_WorldType_16, AEGP_WorldType_32};
    for (const AEGP_WorldType depth : depths) {
        layer->depth = depth;
        // Channel values of (frame, column, row) on each depth's own scale.
        const std::function<float(A_long, A_long, A_long, int)> value = [depth](A_long f, A_long x, A_long y,
                                                                                int channel) {
            // Each channel gets a value that can be told apart from the others. For frame 4,
            // column 3, row 2 the values are 41, 63 and 85.
            const A_long v[] = {f * 10 + 1, x * 20 + 3, y * 40 + 5};
            // The 8-bit values stay below 255. The 16-bit values are scaled by 97 (at most 85 × 97
            // = 8245), and the float values are divided by 64.
            return depth == AEGP_WorldType_32
                ? static_cast<float>(v[channel]) / 64.0f
                : static_cast<float>(depth == AEGP_WorldType_16 ? v[channel] * 97 : v[channel]);
        };
        layer->frames = [&value, depth](A_long frame, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    const float r = value(frame, x, y, 0), g = value(frame, x, y, 1), b = value(frame, x, y, 2);
                    if (depth == AEGP_WorldType_8) {
                        // The first member is the alpha channel in the host's ARGB pixel layout.
                        // Only red, green and blue are compared below.
                        world.pixel8(x, y) = {77, static_cast<A_u_char>(r), static_cast<A_u_char>(g),
                                              static_cast<A_u_char>(b)};
                    } else if (depth == AEGP_WorldType_16) {
                        world.pixel16(x, y) = {77, static_cast<A_u_short>(r), static_cast<A_u_short>(g),
                                               static_cast<A_u_short>(b)};
                    } else {
                        world.pixelFloat(x, y) = {0.5f, r, g, b};
                    }
                }
            }
        };
        const std::optional<corvane::wn::Image> image = input().load(utils::Frame{4});
        ASSERT_TRUE(image);
        ASSERT_EQ(wn_img3f_width(image->native()), 4u);
        ASSERT_EQ(wn_img3f_height(image->native()), 3u);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                // The core image is read by (row, column). Its row 0 is the host's bottom row `y =
                // 2`, hence `2 - row` below.
                const wn_vec3 got = wn_img3f_get(image->native(), row, column);
                const float* channels[] = {&got.x, &got.y, &got.z};
                for (int channel = 0; channel < 3; ++channel) {
                    const float v = value(4, column, 2 - row, channel);
                    // The conversion must match exactly. For example, a 16-bit value of 41 × 97 =
                    // 3977 must arrive as 3977 / 32768.
                    const float expected = depth == AEGP_WorldType_8 ? v * (1.0f / 255.0f)
                        : depth == AEGP_WorldType_16                 ? v / 32768.0f
                                                                     : v;
                    EXPECT_EQ(*channels[channel], expected)
                        << "depth " << depth << ", row " << row << ", column " << column << ", channel " << channel;
                }
            }
        }
        // The frame callback holds a reference to `value`, which ends with this iteration, so the
        // layer must drop the callback first.
        layer->frames = nullptr;
    }
    expectNoSuiteHeld();
}

// The input keeps only the layer's identity: made inside a command, it works on an idle tick, and a
// deleted layer fails every operation.
TEST_F(LayerImages, TheLayerIsFoundAgainInEveryCallUntilItIsDeleted)
{
    // A duration of 30 frames at 30 fps makes frames 0 to 29, hence a last frame of 29.
    layer->duration = {30, 30};
    auto& fx = host.applyEffect(*layer, *type);
    std::shared_ptr<ImageInput> images;
    inCommand(fx, [&](framework::effect::PFEffect& effect) {
        // Created from the effect inside one command, the input is then used on an idle tick
        // outside any command.
        images = std::make_shared<ImageInput>(effect);
        EXPECT_EQ(images->lastFrame().frame, 29);
    });
    onIdleTick([&] {
        EXPECT_EQ(images->firstFrame().frame, 0);
        EXPECT_TRUE(images->hash(utils::Frame{29}));
    });
    expectNoSuiteHeld();

    // Once the layer is deleted, each of the four operations is expected to throw
    // `NullReferenceException`.
    host.deleteLayer(*layer);
    const std::function<void()> operations[] = {
        [&] { images->firstFrame(); },
        [&] { images->lastFrame(); },
        [&] { images->hash(utils::Frame{0}); },
        [&] { images->load(utils::Frame{0}); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            // Reached only if the operation returned instead of throwing.
            ADD_FAILURE() << "the layer is gone";
        } catch (const utils::NullReferenceException& e) {
            EXPECT_STREQ(e.what(), "Required value was null.");
        }
    }
    expectNoSuiteHeld();

    // Through the binding the core gets its neutral values, each with one Error line.
    utils::LifetimeDefinition structs;
    // The core-side view of the input lives as long as `structs`, which is terminated after the
    // checks.
    const wn_ImageInput& core = *corvane::wn::toWnImageInput(images, structs.lifetime());
    const std::size_t before = log.linesAt("Error").size();
    // Each core callback returns a neutral value instead of throwing and logs one Error line, so
    // the four calls add four lines.
    EXPECT_EQ(core.firstFrame(core.data), 0);
    EXPECT_EQ(core.lastFrame(core.data), 0);
    EXPECT_EQ(core.imageHash(core.data, 0).hasValue, 0);
    EXPECT_EQ(core.load(core.data, 0), nullptr);
    EXPECT_EQ(log.linesAt("Error").size(), before + 4);
    structs.terminate();
    expectNoSuiteHeld();
}

} // namespace
