// The output-frame overlay's world on the simulated host: the buffer's bytes in the world's pixels,
// the world's disposal, a failed iteration, and the world laid over the input by Smart Render.
#include "DriverFixture.h"

#include "ae/HostErrors.h"
#include "ae/NativeScope.h"
#include "framework/render/OverlayWorld.h"

#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class OverlayWorld : public frameworktest::DriverFixture {
protected:
    // A 3 x 2 layer whose every input pixel is `inputPixel`.
    hostsim::EffectInstance& smallEffect()
    {
        // Layer and composition are both set to 3 x 2 so the input and output worlds match the
        // overlay buffer.
        hostsim::EffectInstance& fx = applyEffect();
        layer->width = comp->item->width = 3;
        layer->height = comp->item->height = 2;
        layer->frames = [this](A_long, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                for (A_long x = 0; x < world.width(); ++x) {
                    world.pixel8(x, y) = inputPixel;
                }
            }
        };
        return fx;
    }

    // Compares all four channels byte for byte.
    static bool samePixel(const PF_Pixel8& a, const PF_Pixel8& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    // Fields are alpha, red, green, blue: an opaque colour unlike any overlay pixel in these
    // tests.
    const PF_Pixel8 inputPixel{255, 90, 100, 110};
    ae::NativeScope scope;
};

TEST_F(OverlayWorld, BufferBytesBecomeTheWorldsPixelsTopRowFirstAndTheWorldGoesWithTheLifetime)
{
    hostsim::EffectInstance& fx = smallEffect();
    // Pixel (x, y) is (10 + i, 20 + i, 30 + i, 40 + i) in the order blue, green, red, alpha, i = y × 3 + x.
    std::vector<std::uint8_t> buffer;
    for (std::uint8_t i = 0; i < 6; ++i) {
        buffer.insert(buffer.end(), {std::uint8_t(10 + i), std::uint8_t(20 + i), std::uint8_t(30 + i),
                                     std::uint8_t(40 + i)});
    }
    std::vector<PF_Pixel8> seen;
    plugin->overlay = [&](const utils::Lifetime&, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        utils::LifetimeDefinition own;
        // A lifetime of its own, so the test can watch the world enter the ledger and leave it
        // when the lifetime ends.
        PF_LayerDef* world =
            framework::convertBGRAToWorld(effect.suites(), effect.inData(), scope, own.lifetime(), buffer.data(), 3, 2);
        EXPECT_EQ(host.ledger().outstanding("pf world"), 1u);
        for (A_long y = 0; y < 2; ++y) {
            // Rows are stepped by rowbytes, since a world's row may be wider than its pixels.
            const auto* row = reinterpret_cast<const PF_Pixel8*>(static_cast<const char*>(world->data) + y * world->rowbytes);
            seen.insert(seen.end(), row, row + 3);
        }
        own.terminate();
        EXPECT_EQ(host.ledger().outstanding("pf world"), 0u);
        // Returning no world leaves Smart Render nothing to lay over the input.
        return nullptr;
    };
    ASSERT_EQ(host.smartRender(fx).renderErr, PF_Err_NONE);
    ASSERT_EQ(seen.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto k = static_cast<A_u_char>(i);
        // Buffer bytes B, G, R, A become alpha, red, green, blue: pixel 0's bytes (10, 20, 30, 40)
        // read as alpha 40, red 30, green 20, blue 10.
        EXPECT_TRUE(samePixel(seen[i], PF_Pixel8{A_u_char(40 + k), A_u_char(30 + k), A_u_char(20 + k), A_u_char(10 + k)}))
            << "pixel " << i;
    }
    // The world is created in the 8-bit BGRA pixel format.
    EXPECT_EQ(host.log().calls("new_world").at(0).args[4], std::to_string(PF_PixelFormat_BGRA32));
}

TEST_F(OverlayWorld, AFailedIterationRaisesTheHostErrorAndStillDisposesTheWorld)
{
    hostsim::EffectInstance& fx = smallEffect();
    const std::vector<std::uint8_t> buffer(3 * 2 * 4, 0);
    std::optional<std::int32_t> code;
    plugin->overlay = [&](const utils::Lifetime& scratch, framework::effect::PFEffect& effect) -> PF_EffectWorld* {
        // The failure is armed inside the callback so it hits the conversion's pixel iteration.
        host.log().failOn("iterate8", PF_Err_OUT_OF_MEMORY);
        try {
            framework::convertBGRAToWorld(effect.suites(), effect.inData(), scope, scratch, buffer.data(), 3, 2);
        } catch (const ae::AfterEffectsPFException& failure) {
            code = failure.code();
        }
        return nullptr;
    };
    // The error is caught inside the overlay, so the render itself still succeeds.
    ASSERT_EQ(host.smartRender(fx).renderErr, PF_Err_NONE);
    EXPECT_EQ(code, PF_Err_OUT_OF_MEMORY);
    // The world made before the iteration failed is disposed exactly once.
    EXPECT_EQ(host.log().count("dispose_world"), 1);
    EXPECT_EQ(host.ledger().outstanding("pf world"), 0u);
}

TEST_F(OverlayWorld, SmartRenderShowsTheInputWhereTheOverlayIsTransparent)
{
    hostsim::EffectInstance& fx = smallEffect();
    // Opaque blue in the top row's middle pixel, transparent elsewhere.
    std::vector<std::uint8_t> buffer(3 * 2 * 4, 0);
    const std::size_t middle = 1 * 4;
    // Byte 0 is blue and byte 3 is alpha of pixel 1.
    buffer[middle] = 255;
    buffer[middle + 3] = 255;
    plugin->overlay = [&](const utils::Lifetime& scratch, framework::effect::PFEffect& effect) {
        return framework::convertBGRAToWorld(effect.suites(), effect.inData(), scope, scratch, buffer.data(), 3, 2);
    };
    const auto rendered = host.smartRender(fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE);
    for (A_long y = 0; y < 2; ++y) {
        for (A_long x = 0; x < 3; ++x) {
            // In alpha, red, green, blue order: opaque blue at (1, 0), the input everywhere else.
            const PF_Pixel8 want = x == 1 && y == 0 ? PF_Pixel8{255, 0, 0, 255} : inputPixel;
            EXPECT_TRUE(samePixel(rendered.output->pixel8(x, y), want)) << x << ", " << y;
        }
    }
}

// An anti-aliased edge: the buffer holds premultiplied colour, and the input laid behind it shows by the
// part of the pixel the drawing leaves uncovered: half green, half input, not darker.
TEST_F(OverlayWorld, SmartRenderBlendsAPartlyCoveredPixelWithTheInputByItsCoverage)
{
    hostsim::EffectInstance& fx = smallEffect();
    std::vector<std::uint8_t> buffer(3 * 2 * 4, 0);
    const std::uint8_t greenAtHalf[4] = {0, 128, 0, 128}; // premultiplied
    std::memcpy(buffer.data(), greenAtHalf, 4);
    plugin->overlay = [&](const utils::Lifetime& scratch, framework::effect::PFEffect& effect) {
        return framework::convertBGRAToWorld(effect.suites(), effect.inData(), scope, scratch, buffer.data(), 3, 2);
    };
    const auto rendered = host.smartRender(fx);
    ASSERT_EQ(rendered.renderErr, PF_Err_NONE);
    // About 0.502 of the pixel is covered.
    const double coverage = 128.0 / 255.0;
    const auto over = [&](double colour, double input) {
        // Green: 255 * 0.502 + 100 * 0.498 = 177.8, rounded to 178; red 90 * 0.498 = 44.8 gives
        // 45; blue 110 * 0.498 = 54.8 gives 55. As 255 * coverage equals the buffer's 128, the
        // premultiplied colour counts as stored, not scaled by coverage again.
        return static_cast<int>(std::lround(colour * coverage + input * (1 - coverage)));
    };
    const PF_Pixel8& out = rendered.output->pixel8(0, 0);
    // Alpha is expected at 255, the opaque input's.
    EXPECT_EQ(std::vector<int>({out.alpha, out.red, out.green, out.blue}),
              std::vector<int>({255, over(0, inputPixel.red), over(255, inputPixel.green), over(0, inputPixel.blue)}));
}

TEST(BGRABufferPixels, ThePixelIndexDoesNotOverflowOnHugeBuffers)
{
    // Past 23170 x 23170 pixels a 32-bit byte index wraps; only the last page of the (unbacked) buffer
    // is touched.
    const std::int32_t side = 23171;
    // 23171 * 23171 * 4 = 2,147,580,964 bytes, past 2,147,483,647; 23170 would give 2,147,395,600,
    // which still fits.
    const std::size_t bytes = std::size_t{side} * side * 4;
    // MAP_NORESERVE on an anonymous private mapping lets the range exist without backing pages
    // until a page is touched.
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* buffer = static_cast<std::uint8_t*>(mapped);
    const std::uint8_t last[4] = {10, 20, 30, 40};
    std::memcpy(buffer + bytes - 4, last, 4);
    PF_Pixel8 out{};
    // The last pixel (side - 1, side - 1) starts at byte bytes - 4, where a wrapped 32-bit index
    // could not reach.
    EXPECT_EQ((framework::BGRABufferPixels{buffer, side}(side - 1, side - 1, out)), PF_Err_NONE);
    // out already holds its own copy of the pixel, so the mapping can go before the check.
    munmap(mapped, bytes);
    EXPECT_EQ(std::vector<int>({out.alpha, out.red, out.green, out.blue}), std::vector<int>({40, 30, 20, 10}));
}

} // namespace
