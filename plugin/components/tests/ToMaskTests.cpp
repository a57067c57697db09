// Layer images of the three depths into the 8-bit mask of a channel, over the host's processors.
#include "components/inputs/ToMask.h"

#include "ae/HostErrors.h"
#include "corvane/wn/Errors.h"
#include "MaskBytes.h"

#include "hostsim/Host.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using components::MasksManager;
using components::inputs::toMask;
using Channel = MasksManager::Channel;

// Used in the float cases, where a NaN channel must give mask byte 0.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

using componentstest::bytesOf;

class ToMask : public ::testing::Test {
protected:
    // Runs after every test, so each test is checked for leaked ledger entries and for unbalanced
    // colour and world suite acquisitions.
    void TearDown() override
    {
        // Terminating the caller's lifetime first ends whatever was bound to it, before the ledger
        // is asked what is still outstanding.
        if (!caller.lifetime().isTerminated()) {
            caller.terminate();
        }
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_EQ(host.broker().acquireCount("PF Color Suite"), host.broker().releaseCount("PF Color Suite"));
        EXPECT_EQ(host.broker().acquireCount("PF World Suite"), host.broker().releaseCount("PF World Suite"));
    }

    std::optional<corvane::wn::LoadedMask> convert(hostsim::World& world, Channel channel)
    {
        // Converts the world's whole layer, bound to the fixture's caller lifetime.
        return toMask(ae::InData(&in), world.layerDef(), channel, caller.lifetime());
    }

    // The whole mask of one world.
    std::vector<std::vector<int>> maskOf(hostsim::World& world, Channel channel)
    {
        // EXPECT rather than ASSERT. A missing mask returns an empty grid, so the caller's
        // comparisons fail instead of crashing on .at().
        const auto mask = convert(world, channel);
        EXPECT_TRUE(mask);
        return mask ? bytesOf(mask->image(), world.width(), world.height()) : std::vector<std::vector<int>>{};
    }

    hostsim::Host host;
    PF_InData in = host.makeInData(nullptr, nullptr, std::nullopt);
    utils::LifetimeDefinition caller;
};

// One pixel (alpha, red, green, blue) of a depth and the mask byte of each of the four byte channels.
struct ByteCase {
    const char* what;
    AEGP_WorldType depth;
    float argb[4]; // channel values as the world stores them (8 and 16 bits: the integer value)
    int expected[4]; // RED, GREEN, BLUE, ALPHA
};

TEST_F(ToMask, ByteChannelsOfEveryDepth)
{
    // 16-bit white is 32768, and bytes are v × 255 / 32768 truncated and capped at 255. So 16384
    // becomes 127, 128 becomes 0, 129 becomes 1, 32767 becomes 254, and 65535 is capped at 255.
    const ByteCase cases[] = {
        {"8-bit bytes are copied", AEGP_WorldType_8, {10, 20, 30, 40}, {20, 30, 40, 10}},
        {"8-bit extremes", AEGP_WorldType_8, {255, 0, 1, 254}, {0, 1, 254, 255}},
        {"16-bit white, half, black and beyond white", AEGP_WorldType_16, {32768, 16384, 0, 65535}, {127, 0, 255, 255}},
        {"16-bit steps below one byte", AEGP_WorldType_16, {128, 129, 32767, 257}, {1, 254, 1, 0}},
        {"float white, negative, NaN and over-white", AEGP_WorldType_32, {1.0f, -0.5f, NaN, 1.004f}, {0, 0, 255, 255}},
        {"float fractions truncate", AEGP_WorldType_32, {0.5f, 0.25f, 2.0f, 0.0039f}, {63, 255, 0, 127}},
    };
    const Channel channels[] = {Channel::RED, Channel::GREEN, Channel::BLUE, Channel::ALPHA};
    for (const ByteCase& c : cases) {
        hostsim::World world(1, 1, c.depth);
        // Writes the pixel in the world's own layout. Every depth other than 8 and 16 bits is
        // written as float.
        switch (c.depth) {
        case AEGP_WorldType_8:
            world.pixel8(0, 0) = {static_cast<A_u_char>(c.argb[0]), static_cast<A_u_char>(c.argb[1]),
                                  static_cast<A_u_char>(c.argb[2]), static_cast<A_u_char>(c.argb[3])};
            break;
        case AEGP_WorldType_16:
            world.pixel16(0, 0) = {static_cast<A_u_short>(c.argb[0]), static_cast<A_u_short>(c.argb[1]),
                                   static_cast<A_u_short>(c.argb[2]), static_cast<A_u_short>(c.argb[3])};
            break;
        default:
            world.pixelFloat(0, 0) = {c.argb[0], c.argb[1], c.argb[2], c.argb[3]};
        }
        for (int i = 0; i < 4; ++i) {
            // Each channel converts the same world afresh. A byte that is wrong for one channel
            // does not hide the others.
            EXPECT_EQ(maskOf(world, channels[i]).at(0).at(0), c.expected[i]) << c.what << ", channel " << i;
        }
    }
}

// The colour channels hand the 8-bit pixel, after the depth conversion, to the host's colour queries
// and keep what they answer.
TEST_F(ToMask, ColourChannelsAskTheHostWithTheConvertedPixel)
{
    // Each entry pairs a channel with the logged query name and a member pointer to the suite's
    // slot. The test can then call the same host function on the same pixel itself.
    const struct {
        Channel channel;
        const char* query;
        PF_Err (*PF_ColorCallbacksSuite1::*slot)(PF_ProgPtr, PF_Pixel*, A_long*);
    } channels[] = {{Channel::LUMINANCE, "Luminance", &PF_ColorCallbacksSuite1::Luminance},
                    {Channel::HUE, "Hue", &PF_ColorCallbacksSuite1::Hue},
                    {Channel::LIGHTNESS, "Lightness", &PF_ColorCallbacksSuite1::Lightness},
                    {Channel::SATURATION, "Saturation", &PF_ColorCallbacksSuite1::Saturation}};
    std::vector<hostsim::World> worlds;
    worlds.emplace_back(1, 1, AEGP_WorldType_8);
    worlds.back().pixel8(0, 0) = {255, 200, 40, 90};
    worlds.emplace_back(1, 1, AEGP_WorldType_16);
    worlds.back().pixel16(0, 0) = {32768, 20000, 5140, 11565};
    worlds.emplace_back(1, 1, AEGP_WorldType_32);
    worlds.back().pixelFloat(0, 0) = {1.0f, 0.7843f, 0.1569f, 0.353f}; // 199, 40, 90
    // (v / 32768) × 255 and v × 255 in single precision, truncated.
    const PF_Pixel converted[] = {{255, 200, 40, 90}, {255, 155, 39, 89}, {255, 199, 40, 90}};

    PF_ColorCallbacksSuite1& colors = host.suites().colorCallbacks;
    for (std::size_t d = 0; d < worlds.size(); ++d) {
        for (const auto& c : channels) {
            // The log is cleared before each conversion, so its single query belongs to this
            // conversion alone.
            host.log().clear();
            const int acquiredBefore = host.broker().acquireCount("PF Color Suite");
            const int byte = maskOf(worlds[d], c.channel).at(0).at(0);
            const auto calls = host.log().calls(c.query);
            ASSERT_EQ(calls.size(), 1u) << c.query;
            PF_Pixel pixel = converted[d];
            EXPECT_EQ(calls[0].args.at(1),
                      "pixel(" + std::to_string(pixel.alpha) + ", " + std::to_string(pixel.red) + ", " +
                          std::to_string(pixel.green) + ", " + std::to_string(pixel.blue) + ")")
                << c.query << " at depth " << d;
            A_long answer = -1;
            // The mask byte must equal the low byte of the host's own answer for the converted
            // pixel. This shows the conversion keeps the answer rather than computing its own.
            ASSERT_EQ((colors.*c.slot)(nullptr, &pixel, &answer), PF_Err_NONE);
            EXPECT_EQ(byte, answer & 0xFF) << c.query << " at depth " << d;
            // One acquisition per conversion, not per pixel.
            EXPECT_EQ(host.broker().acquireCount("PF Color Suite"), acquiredBefore + 1);
        }
    }
    // The byte channels acquire the colour suite too.
    const int before = host.broker().acquireCount("PF Color Suite");
    maskOf(worlds[0], Channel::RED);
    EXPECT_EQ(host.broker().acquireCount("PF Color Suite"), before + 1);
}

TEST_F(ToMask, ColourAnswersKeepTheirLowEightBitsAndErrorsComeBackAfterTheIteration)
{
    hostsim::World world(3, 2, AEGP_WorldType_8);
    host.suites().colorCallbacks.Hue = [](PF_ProgPtr, PF_Pixel*, A_long* value) -> PF_Err {
        *value = 0x1234;
        return PF_Err_NONE;
    };
    // 0x1234 keeps only its low byte 0x34, in all six pixels of the 3 × 2 world.
    EXPECT_EQ(maskOf(world, Channel::HUE), (std::vector<std::vector<int>>{{0x34, 0x34, 0x34}, {0x34, 0x34, 0x34}}));

    host.suites().colorCallbacks.Hue = [](PF_ProgPtr, PF_Pixel*, A_long*) -> PF_Err { return PF_Err_OUT_OF_MEMORY; };
    try {
        // The failing query's code comes back as an AfterEffectsPFException carrying that same
        // code.
        convert(world, Channel::HUE);
        ADD_FAILURE() << "a failing colour query fails the conversion";
    } catch (const ae::AfterEffectsPFException& e) {
        EXPECT_EQ(e.code(), PF_Err_OUT_OF_MEMORY);
    }
    // The log is not cleared after the first conversion, so 2 counts both iterations. The failing
    // one ran to its end before the error was raised.
    EXPECT_EQ(host.log().count("iterate_generic"), 2) << "raised after the iteration returned";
}

TEST_F(ToMask, RowsRunBottomUpAndMatchAReferenceForEveryProcessorCount)
{
    const A_long width = 5, height = 13;
    hostsim::World world(width, height, AEGP_WorldType_8);
    std::vector<std::vector<int>> expected(height, std::vector<int>(width));
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            // y × 16 + x is distinct for every pixel and stays under 256; the largest is 12 × 16 +
            // 4 = 196.
            const auto red = static_cast<A_u_char>(y * 16 + x);
            world.pixel8(x, y) = {0, red, 0, 0};
            // World row y lands in mask row height - 1 - y, so the mask's first row is the world's
            // last.
            expected[height - 1 - y][x] = red;
        }
    }
    // Thirteen rows over one to seven processors gives even splits, uneven ones, and chunks of a
    // single row.
    for (A_long processors = 1; processors <= 7; ++processors) {
        host.processors = processors;
        EXPECT_EQ(maskOf(world, Channel::RED), expected) << processors << " processors";
        EXPECT_EQ(host.log().calls("iterate_generic").back().args.at(0), "-1") << "once per processor";
    }
}

// Which image rows each chunk converts, seen through the host: a generic iteration of our own calls
// the row function once per chunk in turn, and a luminance query notes the chunk of every row.
struct ChunkSpy {
    inline static std::mutex mutex;
    inline static A_long chunkCount = 0;
    inline static A_long currentChunk = -1;
    inline static std::map<A_long, std::set<int>> rowsOfChunk;

    static PF_Err iterate(A_long count, void* refcon, PF_IterateGenericFunc callback)
    {
        // An iteration count of -1 asks for one call per processor.
        EXPECT_EQ(count, -1);
        for (A_long i = 0; i < chunkCount; ++i) {
            currentChunk = i;
            // The iteration index is ignored: only the thread index picks the chunk.
            EXPECT_EQ(callback(refcon, i, chunkCount - 1 - i, chunkCount), PF_Err_NONE);
        }
        return PF_Err_NONE;
    }
    static PF_Err luminance(PF_ProgPtr, PF_Pixel* pixel, A_long* value)
    {
        std::lock_guard lock(mutex);
        // The luminance query sees the pixel's red value, which the test sets to the row number.
        // Each row thereby lands under the chunk that converted it.
        rowsOfChunk[currentChunk].insert(pixel->red);
        *value = 1;
        return PF_Err_NONE;
    }
};

TEST_F(ToMask, TheLastChunkTakesTheRemainingRows)
{
    // Points in_data at a callbacks struct holding the spy's iterate, so the conversion's generic
    // iteration runs through ChunkSpy.
    PF_UtilCallbacks spying{&ChunkSpy::iterate};
    in.utils = &spying;
    host.suites().colorCallbacks.Luminance = &ChunkSpy::luminance;
    const struct {
        A_long height, chunks;
        std::map<A_long, std::set<int>> rows;
    } cases[] = {
        {10, 3, {{0, {0, 1, 2}}, {1, {3, 4, 5}}, {2, {6, 7, 8, 9}}}},
        {2, 4, {{3, {0, 1}}}},
        {4, 4, {{0, {0}}, {1, {1}}, {2, {2}}, {3, {3}}}},
    };
    for (const auto& c : cases) {
        hostsim::World world(2, c.height, AEGP_WorldType_8);
        for (A_long y = 0; y < c.height; ++y) {
            world.pixel8(0, y) = world.pixel8(1, y) = {0, static_cast<A_u_char>(y), 0, 0};
        }
        // The spy's state is static, so it is set and cleared for each case. Both pixels of a row
        // record the same value, and the set keeps it once.
        ChunkSpy::chunkCount = c.chunks;
        ChunkSpy::rowsOfChunk.clear();
        maskOf(world, Channel::LUMINANCE);
        EXPECT_EQ(ChunkSpy::rowsOfChunk, c.rows) << c.height << " rows over " << c.chunks;
    }
}

TEST_F(ToMask, NoPixelsGiveNoMaskAndAnUnknownFormatFails)
{
    // Zero-initialised, so data is null while the size is 4 × 4. No mask is made, and neither an
    // iteration nor the colour suite is started.
    PF_LayerDef empty{};
    empty.width = 4;
    empty.height = 4;
    EXPECT_FALSE(toMask(ae::InData(&in), empty, Channel::ALPHA, caller.lifetime()));
    EXPECT_EQ(host.log().count("iterate_generic"), 0);
    EXPECT_EQ(host.broker().acquireCount("PF Color Suite"), 0) << "nothing is made for no pixels";

    hostsim::World world(2, 2, AEGP_WorldType_8);
    // A format the conversion has no reader for reaches its impossible branch and throws
    // IllegalStateException.
    host.pixelFormatAnswer = PF_PixelFormat_BGRA32;
    try {
        convert(world, Channel::ALPHA);
        ADD_FAILURE() << "a fourth pixel format has no reader";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Impossible branch");
    }
    // Reset so that the next conversion asks get_pixel_format of the host again, which now fails
    // with a host error.
    host.pixelFormatAnswer.reset();
    host.log().failOn("get_pixel_format", PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_THROW(convert(world, Channel::ALPHA), ae::AfterEffectsPFException);
    host.log().failOn("iterate_generic", PF_Err_OUT_OF_MEMORY);
    EXPECT_THROW(convert(world, Channel::ALPHA), ae::AfterEffectsPFException);
}

// The core refuses a mask of a negative width: its error is raised before anything is written.
TEST_F(ToMask, AMaskImageTheCoreCouldNotMakeFailsTheLoad)
{
    hostsim::World world(2, 2, AEGP_WorldType_8);
    PF_LayerDef image = world.layerDef();
    // A negative width reaches the core, which makes no image. The conversion throws before any
    // iteration starts.
    image.width = -2;
    try {
        toMask(ae::InData(&in), image, Channel::ALPHA, caller.lifetime());
        ADD_FAILURE() << "no mask image";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "The core made no mask image.");
    }
    EXPECT_EQ(host.log().count("iterate_generic"), 0);
    // The core's error must also be cleared, so that a later core call does not see it.
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None) << "the core's error is not left pending";
}

// Rows three gibibytes apart in address space: byte offsets beyond 32 bits must not wrap. Only the
// pages read are ever backed by memory.
TEST_F(ToMask, RowOffsetsBeyondThirtyTwoBitsAreReached)
{
    // Rows 2^30 - 16 bytes apart. Row 3 starts at byte 3 × (2^30 - 16) = 3,221,225,424, past 2^31
    // - 1, the largest signed 32-bit value.
    const std::size_t rowBytes = std::size_t{1} << 30;
    const std::size_t span = 4 * rowBytes;
    // MAP_NORESERVE with an anonymous private mapping, so only the four touched pages get memory.
    void* base = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Hosts without 4 GiB of free address space skip the test instead of failing it.
    if (base == MAP_FAILED) {
        GTEST_SKIP() << "no address space for a sparse 4 GiB frame";
    }
    auto* bytes = static_cast<unsigned char*>(base);
    PF_LayerDef image{};
    image.data = base;
    image.rowbytes = static_cast<A_long>(rowBytes - 16); // as large as a 32-bit row stride gets
    image.width = 1;
    image.height = 4;
    for (int y = 0; y < 4; ++y) {
        // Each row's first byte is the 8-bit pixel's alpha. Rows 0 to 3 get 11, 22, 33 and 44.
        bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.rowbytes)] =
            static_cast<unsigned char>(11 * (y + 1));
    }
    // One processor, so a single chunk converts all four rows.
    host.processors = 1;
    const auto mask = toMask(ae::InData(&in), image, Channel::ALPHA, caller.lifetime());
    ASSERT_TRUE(mask);
    // Bottom-up order, so the last row's 44 comes first.
    EXPECT_EQ(bytesOf(mask->image(), 1, 4), (std::vector<std::vector<int>>{{44}, {33}, {22}, {11}}));
    munmap(base, span);
}

} // namespace
