/*
 * Tests utils::loadImage, which renders a layer frame through the simulated host and copies it
 * into an image built by the extern "C" wn_img3f functions defined here. Those functions keep
 * every image in a global list and record which rows were written, so tests can inspect pixel
 * values, row order and the vertical flip afterwards; refuseImages makes creation fail. The
 * fixture captures log lines and builds a 2 x 2 composition at 1/30 s. In TearDown it checks that
 * the host ledger has nothing outstanding. frames sets the layer's depth and a fill callback whose
 * row padding is poisoned.
 */
#include "framework/utils/LoadImage.h"

#include "ae/HostErrors.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/Comp.h"
#include "log/Facade.h"

#include "hostsim/Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// A stand-in for the core library's images: keeps every image made and every row written.
struct wn_img3f {
    int width = 0;
    int height = 0;
    // Filled with -9 on creation, so any pixel the loader never writes shows up in a comparison.
    std::vector<wn_vec3> pixels;
    // Row indices in the order wn_img3f_setRow received them.
    std::vector<int> rowsWritten;
};

namespace {
std::vector<std::unique_ptr<wn_img3f>> images;
// When set, wn_img3f_new returns nullptr so the loader's failure path runs.
bool refuseImages = false;
} // namespace

extern "C" wn_img3f* wn_img3f_new(int width, int height) noexcept
{
    if (refuseImages) {
        return nullptr;
    }
    auto image = std::make_unique<wn_img3f>();
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), wn_vec3{-9, -9, -9});
    return images.emplace_back(std::move(image)).get();
}

extern "C" void wn_img3f_setRow(wn_img3f* image, int row, const wn_vec3* values) noexcept
{
    // Copies exactly width values into the row starting at row * width; the offset is widened to
    // ptrdiff_t before multiplying.
    std::copy(values, values + image->width, image->pixels.begin() + static_cast<std::ptrdiff_t>(row) * image->width);
    image->rowsWritten.push_back(row);
}

// The stand-in's images live until the next test clears them.
extern "C" void wn_img3f_delete(wn_img3f*) noexcept {}

namespace {

class CapturingWriter : public logging::Writer {
public:
    void write(logging::Severity, std::string_view message, std::string_view tag, const std::exception_ptr&) override
    {
        std::lock_guard lock(mutex);
        // Stored as tag|message so a test can match both by one prefix.
        lines.push_back(std::string(tag) + "|" + std::string(message));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

bool sameColour(const wn_vec3& a, const wn_vec3& b)
{
    // Exact comparison: the tests expect bit-identical floats, not approximations.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

class LoadImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // images and refuseImages are globals that outlive a test, so each test resets them.
        images.clear();
        refuseImages = false;
        writer = std::make_shared<CapturingWriter>();
        logging::setWriters({writer});
        hostComp = &host.project().addComp("Comp", 2, 2, {1, 30});
        hostLayer = &host.project().addLayer(*hostComp, "Clip");
        suites.emplace(*host.basicSuite(), lifetime.lifetime());
        auto item = ae::aegp::Item::getByID(ae::aegp::Item::ID{hostComp->item->id}, *suites, host.pluginId,
                                            lifetime.lifetime());
        layer = item->toComp()->getLayerByIndex(0);
    }
    void TearDown() override
    {
        lifetime.terminate();
        logging::setWriters({logging::defaultWriter()});
        // Every host resource the loads took must have been given back by now.
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        images.clear();
    }

    // Frames whose row padding is filled with bytes that are no pixels of the frame.
    void frames(AEGP_WorldType depth, std::function<void(hostsim::World&)> fill)
    {
        hostLayer->depth = depth;
        hostLayer->frames = [fill](A_long, hostsim::World& world) {
            for (A_long y = 0; y < world.height(); ++y) {
                // The padding is rowBytes - width * pixelBytes per row; a loader that ignored the
                // row stride would read these 0x7F bytes into pixels.
                std::memset(world.row(y) + world.width() * world.pixelBytes(), 0x7F,
                            static_cast<std::size_t>(world.rowBytes() - world.width() * world.pixelBytes()));
            }
            fill(world);
        };
    }

    hostsim::Host host;
    utils::LifetimeDefinition lifetime;
    std::optional<ae::SuitesProvider> suites;
    hostsim::Comp* hostComp = nullptr;
    hostsim::Layer* hostLayer = nullptr;
    std::shared_ptr<ae::aegp::Layer> layer;
    std::shared_ptr<CapturingWriter> writer;
};

TEST_F(LoadImageTest, EightBitRowsAreFlippedAndScaled)
{
    frames(AEGP_WorldType_8, [](hostsim::World& world) {
        // Host pixels are given as alpha, red, green, blue; image rows come out in reverse order,
        // so host row 1 becomes pixels[0] and pixels[1].
        world.pixel8(0, 0) = {0, 255, 0, 0}; // top row red
        world.pixel8(1, 0) = {255, 255, 0, 0}; // alpha makes no difference
        world.pixel8(0, 1) = {7, 0, 0, 255}; // bottom row blue
        world.pixel8(1, 1) = {200, 51, 102, 255};
    });
    corvane::wn::Image image = utils::loadImage(*layer, ae::LayerFrame{utils::Frame{3}});
    const wn_img3f& result = *image.native();
    ASSERT_EQ(result.width, 2);
    ASSERT_EQ(result.height, 2);
    const float k = 1.0f / 255.0f;
    EXPECT_TRUE(sameColour(result.pixels[0], wn_vec3{0, 0, 1}));
    // From (200, 51, 102, 255): red 51, green 102, blue 255, each times k, with alpha dropped.
    EXPECT_TRUE(sameColour(result.pixels[1], wn_vec3{51 * k, 102 * k, 255 * k}));
    EXPECT_TRUE(sameColour(result.pixels[2], wn_vec3{1, 0, 0}));
    EXPECT_TRUE(sameColour(result.pixels[3], wn_vec3{1, 0, 0}));
    // In float, 51 * (1/255) differs from 51/255, so the exact matches above show the loader
    // multiplies by a reciprocal.
    EXPECT_NE(51 * k, 51.0f / 255.0f) << "the factor, not a division";
    // Each row is written once, in ascending image order.
    EXPECT_EQ(result.rowsWritten, (std::vector<int>{0, 1}));

    // Frame 3 at 1/30 s, rendered at full resolution.
    EXPECT_EQ(host.log().calls("AEGP_SetTime")[0].args[1], "3/30");
    EXPECT_EQ(host.log().calls("AEGP_SetDownsampleFactor")[0].args[1], "1");
    const std::vector<std::string> expected = {"io.corvane.utils.profile|load world took",
                                               "io.corvane.utils.profile|convert image took"};
    ASSERT_EQ(writer->lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // rfind at position 0 checks that the line starts with the expected prefix; the durations
        // after it vary.
        EXPECT_EQ(writer->lines[i].rfind(expected[i], 0), 0u) << writer->lines[i];
    }
}

TEST_F(LoadImageTest, DeepAndFloatPixels)
{
    // 16-bit channels scale by 1/32768: 32768 gives 1.0 and 16384 gives 0.5; host row 1 becomes
    // image row 0.
    frames(AEGP_WorldType_16, [](hostsim::World& world) { world.pixel16(0, 1) = {0, 32768, 16384, 0}; });
    corvane::wn::Image deep = utils::loadImage(*layer, ae::LayerFrame{utils::Frame{0}});
    EXPECT_TRUE(sameColour(deep.native()->pixels[0], wn_vec3{1.0f, 0.5f, 0.0f}));

    // Float channels pass through unclamped, 1.5 and -0.25 included, and alpha is dropped.
    frames(AEGP_WorldType_32, [](hostsim::World& world) { world.pixelFloat(1, 1) = {1, 1.5f, -0.25f, 0.5f}; });
    corvane::wn::Image flat = utils::loadImage(*layer, ae::LayerFrame{utils::Frame{0}});
    EXPECT_TRUE(sameColour(flat.native()->pixels[1], wn_vec3{1.5f, -0.25f, 0.5f}));
}

TEST_F(LoadImageTest, EmptyFramesGiveEmptyImages)
{
    hostLayer->width = 0;
    frames(AEGP_WorldType_8, [](hostsim::World&) {});
    corvane::wn::Image image = utils::loadImage(*layer, ae::LayerFrame{utils::Frame{0}});
    EXPECT_EQ(image.native()->width, 0);
    // The height is kept though the width is 0, and no row is written.
    EXPECT_EQ(image.native()->height, 2);
    EXPECT_TRUE(image.native()->rowsWritten.empty());
}

TEST_F(LoadImageTest, FailuresCheckTheFrameInThenDisposeTheOptions)
{
    frames(AEGP_WorldType_8, [](hostsim::World&) {});
    const ae::LayerFrame frame{utils::Frame{0}};
    // Image creation fails after the frame was already rendered.
    refuseImages = true;
    EXPECT_THROW(utils::loadImage(*layer, frame), utils::IllegalStateException);
    refuseImages = false;
    const auto names = host.log().names();
    // The frame is checked in and the render options disposed after it, even on this failure.
    const auto checkin = std::find(names.begin(), names.end(), "AEGP_CheckinFrame");
    ASSERT_NE(checkin, names.end());
    EXPECT_NE(std::find(checkin, names.end(), "AEGP_Dispose"), names.end());
    // Only the load-time line is logged, since the conversion never completed.
    EXPECT_EQ(writer->lines.size(), 1u) << "no line for the failed conversion";

    // Each step from here breaks a different stage: a null receipt world, an unknown depth, a
    // failing render call and a null base address.
    host.log().nullOutOn("AEGP_GetReceiptWorld");
    try {
        (void)utils::loadImage(*layer, frame);
        FAIL();
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "World can't be null");
    }

    hostLayer->depth = AEGP_WorldType_NONE;
    try {
        (void)utils::loadImage(*layer, frame);
        FAIL();
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Invalid code");
    }
    host.log().failOn("AEGP_RenderAndCheckoutLayerFrame", A_Err_GENERIC);
    EXPECT_THROW(utils::loadImage(*layer, frame), ae::AfterEffectsAEGPException);
    host.log().nullOutOn("AEGP_GetBaseAddr8");
    hostLayer->depth = AEGP_WorldType_8;
    EXPECT_THROW(utils::loadImage(*layer, frame), utils::NullReferenceException);
}

TEST_F(LoadImageTest, AccessorsCheckTheDepth)
{
    struct Case {
        AEGP_WorldType depth;
        const char* wrong;
    };
    const std::vector<Case> cases = {
        {AEGP_WorldType_16, "Can't get pointer to 8-bit image because actual type is different."},
        {AEGP_WorldType_32, "Can't get pointer to 16-bit image because actual type is different."},
        {AEGP_WorldType_8, "Can't get pointer 32-bit image because actual type is different."},
    };
    for (const Case& c : cases) {
        // Each case asks for an accessor one depth off from the world's, so every call must throw
        // with that accessor's message.
        hostLayer->depth = c.depth;
        // A fresh scope per case; terminating it releases the world before the next depth is set.
        utils::LifetimeDefinition scope;
        const ae::aegp::World world = layer->getWorld(ae::LayerFrame{utils::Frame{0}}, scope.lifetime());
        try {
            switch (c.depth) {
            case AEGP_WorldType_16:
                (void)world.getPointer8();
                break;
            case AEGP_WorldType_32:
                (void)world.getPointer16();
                break;
            default:
                (void)world.getPointer32();
                break;
            }
            ADD_FAILURE() << c.wrong;
        } catch (const utils::IllegalStateException& e) {
            EXPECT_STREQ(e.what(), c.wrong);
        }
        scope.terminate();
    }
}

} // namespace
