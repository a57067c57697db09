// Worlds and the layer render path: padded rows, depths and every frame object returned.
#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

using hostsim::Host;
using hostsim::World;

// Each depth gets a 3-by-2 world whose row stride is wider than three pixels. The pixel at column
// 2 of row 1 is therefore found only by stepping one full rowbytes from the base address; a stride
// of width times pixel size would land in the padding.
TEST(World, RowsArePaddedAndPixelsAddressedByRowBytes)
{
    for (AEGP_WorldType type : {AEGP_WorldType_8, AEGP_WorldType_16, AEGP_WorldType_32}) {
        World world(3, 2, type);
        EXPECT_GT(world.rowBytes(), 3 * world.pixelBytes()) << type;
        // The red-pixel case below shows the values after the coordinates run alpha, red, green,
        // blue. Green 0.5 is 127.5 of 255 and is stored as 128 in 8 bits, and red 1.0 is 32768 in
        // 16 bits.
        world.setPixel(2, 1, 1, 1, 0.5f, 0);
        const auto* row1 = static_cast<unsigned char*>(world.layerDef().data) + world.layerDef().rowbytes;
        if (type == AEGP_WorldType_8) {
            EXPECT_EQ(reinterpret_cast<const PF_Pixel8*>(row1)[2].green, 128);
        } else if (type == AEGP_WorldType_16) {
            EXPECT_EQ(reinterpret_cast<const PF_Pixel16*>(row1)[2].red, 32768) << "16-bit white";
        } else {
            EXPECT_FLOAT_EQ(reinterpret_cast<const PF_PixelFloat*>(row1)[2].green, 0.5f);
        }
    }
}

TEST(World, EmptyWorldsHaveNoRows)
{
    // A zero width is accepted without throwing, and the height of 5 is still reported.
    World world(0, 5, AEGP_WorldType_8);
    EXPECT_EQ(world.width(), 0);
    EXPECT_EQ(world.height(), 5);
}

TEST(World, SizesAreComputedIn64BitsAndBounded)
{
    // 1 073 741 825 pixels of 4 bytes make row bytes past 2^32: in 32 bits they wrap to a small number.
    EXPECT_FALSE(World::fits(1'073'741'825, 2, AEGP_WorldType_8));
    EXPECT_THROW(World(1'073'741'825, 2, AEGP_WorldType_8), std::length_error);
    // 200 000 000 float pixels of 16 bytes each make 3.2 billion row bytes, beyond a signed 32-bit
    // count.
    EXPECT_FALSE(World::fits(200'000'000, 1, AEGP_WorldType_32)) << "row bytes beyond 32 bits";
    // 46 341 squared is 2 147 488 281 pixels, just over 2^31, so the total bound rejects it
    // although each row is small. 16 384 squared, 268 435 456 pixels of 4 bytes, stays within it.
    EXPECT_FALSE(World::fits(46'341, 46'341, AEGP_WorldType_8)) << "more than the bound in all";
    EXPECT_TRUE(World::fits(16'384, 16'384, AEGP_WorldType_8));

    Host host;
    PF_EffectWorld world{};
    // The same oversize request through the effect world suite comes back as an out-of-memory code
    // rather than an exception, and nothing is left counted in the ledger.
    EXPECT_EQ(host.suites().pfWorld.new_world(nullptr, 1'073'741'825, 2, 1, PF_PixelFormat_ARGB32, &world),
              PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.ledger().outstanding(), 0u);
}

TEST(RenderSuites, ALayerFrameIsRenderedFromItsSourceAndCheckedIn)
{
    Host host;
    // With the comp at {1, 25} and the render time 7/25 set below, the frame source is asked for
    // frame 7.
    auto& comp = host.project().addComp("Comp", 4, 2, {1, 25});
    auto& layer = host.project().addLayer(comp, "Clip");
    layer.depth = AEGP_WorldType_16;
    A_long seenFrame = -1;
    layer.frames = [&](A_long frame, World& world) {
        seenFrame = frame;
        world.setPixel(0, 0, 1, 1, 0, 0); // top-left red
    };
    auto& s = host.suites();
    AEGP_LayerRenderOptionsH options = nullptr;
    ASSERT_EQ(s.layerRenderOptions.AEGP_NewFromLayer(host.pluginId, reinterpret_cast<AEGP_LayerH>(&layer), &options),
              A_Err_NONE);
    ASSERT_EQ(s.layerRenderOptions.AEGP_SetTime(options, A_Time{7, 25}), A_Err_NONE);
    ASSERT_EQ(s.layerRenderOptions.AEGP_SetDownsampleFactor(options, 1, 1), A_Err_NONE);
    AEGP_FrameReceiptH receipt = nullptr;
    ASSERT_EQ(s.render.AEGP_RenderAndCheckoutLayerFrame(options, nullptr, nullptr, &receipt), A_Err_NONE);
    EXPECT_EQ(seenFrame, 7);
    AEGP_WorldH world = nullptr;
    ASSERT_EQ(s.render.AEGP_GetReceiptWorld(receipt, &world), A_Err_NONE);
    AEGP_WorldType type{};
    A_long width = 0, height = 0;
    A_u_long rowBytes = 0;
    s.world.AEGP_GetType(world, &type);
    s.world.AEGP_GetSize(world, &width, &height);
    s.world.AEGP_GetRowBytes(world, &rowBytes);
    EXPECT_EQ(type, AEGP_WorldType_16);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_GT(rowBytes, 4u * sizeof(PF_Pixel16));
    PF_Pixel16* pixels16 = nullptr;
    // The 8-bit address is preset to a non-null value, so the check below shows the call writes
    // null for a 16-bit world instead of leaving it untouched.
    PF_Pixel8* pixels8 = reinterpret_cast<PF_Pixel8*>(1);
    s.world.AEGP_GetBaseAddr16(world, &pixels16);
    s.world.AEGP_GetBaseAddr8(world, &pixels8);
    ASSERT_NE(pixels16, nullptr);
    EXPECT_EQ(pixels8, nullptr) << "no 8-bit address of a 16-bit world";
    EXPECT_EQ(pixels16[0].red, 32768);
    // The receipt stays outstanding until it is checked in. Checking it in and then disposing the
    // options releases both, and a second check-in of the same receipt is refused.
    EXPECT_EQ(host.ledger().outstanding("frame receipt"), 1u);
    EXPECT_EQ(s.render.AEGP_CheckinFrame(receipt), A_Err_NONE);
    EXPECT_EQ(s.layerRenderOptions.AEGP_Dispose(options), A_Err_NONE);
    EXPECT_EQ(s.render.AEGP_CheckinFrame(receipt), A_Err_PARAMETER) << "a receipt is checked in once";
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(RenderSuites, AFailingFrameSourceFailsTheRenderWithoutUnwinding)
{
    Host host;
    auto& comp = host.project().addComp("Comp", 4, 2, {1, 25});
    auto& layer = host.project().addLayer(comp, "Clip");
    layer.frames = [](A_long, World&) { throw std::runtime_error("no such file"); };
    auto& s = host.suites();
    AEGP_LayerRenderOptionsH options = nullptr;
    s.layerRenderOptions.AEGP_NewFromLayer(host.pluginId, reinterpret_cast<AEGP_LayerH>(&layer), &options);
    AEGP_FrameReceiptH receipt = nullptr;
    // The frame source's exception becomes an error code inside the render call. The receipt stays
    // null and the ledger balances, so nothing made for the failed frame is left behind.
    EXPECT_NE(s.render.AEGP_RenderAndCheckoutLayerFrame(options, nullptr, nullptr, &receipt), A_Err_NONE);
    EXPECT_EQ(receipt, nullptr);
    s.layerRenderOptions.AEGP_Dispose(options);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

TEST(Handles, LocksAndDisposalsAreCounted)
{
    Host host;
    auto& h = host.suites().handle;
    PF_Handle handle = h.host_new_handle(8);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(h.host_get_handle_size(handle), 8u);
    // Locking returns the handle's own block and counts as an outstanding "pf handle lock" until
    // it is unlocked.
    void* p = h.host_lock_handle(handle);
    EXPECT_EQ(p, *handle);
    EXPECT_EQ(host.ledger().outstanding("pf handle lock"), 1u);
    h.host_unlock_handle(handle);
    h.host_dispose_handle(handle);
    EXPECT_EQ(host.ledger().outstanding(), 0u);
    // Disposing an already disposed handle doesn't fail the call; the ledger records it as exactly
    // one fault.
    h.host_dispose_handle(handle);
    EXPECT_EQ(host.ledger().faults().size(), 1u) << "a second disposal is a fault";

    // The memory handle holds the text with its terminator, which the string comparison below
    // relies on.
    AEGP_MemHandle text = host.newMemHandle("abc");
    void* bytes = nullptr;
    auto& m = host.suites().memory;
    ASSERT_EQ(m.AEGP_LockMemHandle(text, &bytes), A_Err_NONE);
    EXPECT_STREQ(static_cast<const char*>(bytes), "abc");
    EXPECT_EQ(m.AEGP_UnlockMemHandle(text), A_Err_NONE);
    EXPECT_EQ(m.AEGP_UnlockMemHandle(text), A_Err_PARAMETER);
    EXPECT_EQ(m.AEGP_FreeMemHandle(text), A_Err_NONE);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

// Iteration callback: counts each visit in the int behind the refcon and writes the input pixel
// with red and blue exchanged, PF_Pixel8 being alpha, red, green, blue.
PF_Err swapRedBlue(void* refcon, A_long, A_long, PF_Pixel8* in, PF_Pixel8* out)
{
    ++*static_cast<int*>(refcon);
    *out = PF_Pixel8{in->alpha, in->blue, in->green, in->red};
    return PF_Err_NONE;
}

TEST(PixelSuites, EffectWorldsAreMadeIteratedCopiedAndDisposed)
{
    Host host;
    auto& s = host.suites();
    PF_EffectWorld a{}, b{};
    ASSERT_EQ(s.pfWorld.new_world(nullptr, 3, 2, 1, PF_PixelFormat_BGRA32, &a), PF_Err_NONE);
    ASSERT_EQ(s.pfWorld.new_world(nullptr, 3, 2, 1, PF_PixelFormat_ARGB32, &b), PF_Err_NONE);
    EXPECT_GT(a.rowbytes, 3 * 4) << "rows are padded";
    for (A_long y = 0; y < a.height; ++y)
        for (A_long x = 0; x < a.width; ++x)
            reinterpret_cast<PF_Pixel8*>(static_cast<char*>(a.data) + y * a.rowbytes)[x] = PF_Pixel8{255, 255, 0, 0};
    int visited = 0;
    PF_InData in{};
    // The null area means the whole 3-by-2 world, so the callback runs 6 times. Pixel 2 of b's
    // first row then has blue 255 where a had red.
    EXPECT_EQ(s.iterate8.iterate(&in, 0, 2, &a, nullptr, &visited, swapRedBlue, &b), PF_Err_NONE);
    EXPECT_EQ(visited, 6);
    EXPECT_EQ(static_cast<PF_Pixel8*>(b.data)[2].blue, 255);
    // Copying b back over a with null rects also reaches the padded second row, whose last pixel
    // comes out blue with no red.
    EXPECT_EQ(s.worldTransform.copy(nullptr, &b, &a, nullptr, nullptr), PF_Err_NONE);
    const auto* lastRow = reinterpret_cast<const PF_Pixel8*>(static_cast<char*>(a.data) + a.rowbytes);
    EXPECT_EQ(lastRow[2].blue, 255);
    EXPECT_EQ(lastRow[2].red, 0);
    // PF_Rect runs left, top, right, bottom, so a left edge of -1 asks for a column the source
    // lacks, and the copy is refused.
    PF_Rect beyond{-1, 0, 2, 2}; // one column before the source
    EXPECT_EQ(s.worldTransform.copy(nullptr, &b, &a, &beyond, nullptr), PF_Err_BAD_CALLBACK_PARAM)
        << "a copy never reads outside its worlds";
    EXPECT_EQ(host.ledger().outstanding("pf world"), 2u);
    EXPECT_EQ(s.pfWorld.dispose_world(nullptr, &a), PF_Err_NONE);
    EXPECT_EQ(s.pfWorld.dispose_world(nullptr, &b), PF_Err_NONE);
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
}

} // namespace
