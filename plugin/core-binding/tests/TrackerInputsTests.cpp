// The tracker inputs as the core calls them: every slot of every struct through its function pointer,
// the defaults of failing and missing inputs, the lifetimes of structs and references, images and
// masks handed to the core.
#include "corvane/wn.h"
#include "corvane/wn/Image.h"
#include "corvane/wn/TrackerInputs.h"
#include "corvane/wn/Values.h"
#include "support/TrackerHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace binding_test;

// Asks the core for the width only to see whether it reports an error. A handle the core no longer
// knows leaves wn_getLastError other than None, so true means the image is still live.
bool liveImage(const wn_img3f* image)
{
    wn_img3f_width(image);
    return wn_getLastError() == wn_ErrorType_None;
}

// Pixel reads are not checked; a delete is, so a mask's liveness is tested by deleting it.
bool deletedWhileLive(wn_img1b* image)
{
    wn_img1b_delete(image);
    return wn_getLastError() == wn_ErrorType_None;
}

// Compares bytes rather than floats, so an entry of -0.0 or NaN does not count as identity. A
// default matrix must be the exact identity bit pattern.
bool isIdentity(const wn_mat4x4& m)
{
    const wn_mat4x4 identity = toWnMat4(math::Mat4F::IDENTITY);
    return std::memcmp(&m, &identity, sizeof m) == 0;
}

// Each test converts the shared inputs into C structs tied to call's lifetime. TearDown ends that
// lifetime if the test did not, so the structs and the references they hold are released before
// the base TearDown runs.
class TrackerInputsTest : public BindingLogTest {
protected:
    void TearDown() override
    {
        // Some tests terminate call themselves, and terminating it again is not wanted, hence the
        // check.
        if (!call.lifetime().isTerminated()) {
            call.terminate();
        }
        BindingLogTest::TearDown();
    }

    // The lifetime every struct in a test is made on unless the test makes its own.
    utils::LifetimeDefinition call;
    // The inputs are shared with the structs, and tests change their fields after conversion to
    // show that the slots read them at call time.
    std::shared_ptr<CubeGeoInput> geo = std::make_shared<CubeGeoInput>();
    std::shared_ptr<TestCamera> camera = std::make_shared<TestCamera>();
    std::shared_ptr<TestImages> images = std::make_shared<TestImages>();
    std::shared_ptr<TestMasks> masks = std::make_shared<TestMasks>();
};

TEST_F(TrackerInputsTest, EverySlotAnswersWhatItsInputGives)
{
    // Each struct is copied by value. The copy keeps the same data pointer, so its slots still
    // reach geo, images and camera after the test changes them.
    const wn_GeoInput g = *toWnGeoInput(geo, call.lifetime());
    const wn_ImageInput i = *toWnImageInput(images, call.lifetime());
    const wn_TrackerCameraInput c = *toWnTrackerCameraInput(camera, call.lifetime());

    // Both hashes of the cube are 5; a Geo whose hashes differ answers its geometry hash.
    const wn_optional_wn_hash_t key = g.geoHash(g.data);
    EXPECT_EQ(key.hasValue, 1);
    EXPECT_EQ(key.value, 5u);
    // The struct was made before this assignment, so the answer 9 shows that the slot reads
    // geo->cube when called, not a value taken at conversion.
    geo->cube = Geo([] { return wn_geo_createCubeGeo(1, 1, 1, 1, 1, 1); }, utils::Hash{7}, utils::Hash{9},
                    geo->lifetime.lifetime());
    EXPECT_EQ(g.geoHash(g.data).value, 9u);
    EXPECT_EQ(g.geo(g.data), geo->cube.toImplPointer()) << "the Geo's own handle, still the input's";

    // Frame 4's hash needs more than 32 bits: cut to 32 bits it would read 4, so the check catches
    // a narrowing anywhere on the way.
    const wn_optional_wn_hash_t even = i.imageHash(i.data, 4);
    EXPECT_EQ(even.hasValue, 1);
    EXPECT_EQ(even.value, 0x100000004ull) << "all 64 bits";
    const wn_optional_wn_hash_t odd = i.imageHash(i.data, 3);
    // An absent hash also answers a zeroed value, not whatever the input left there.
    EXPECT_EQ(odd.hasValue, 0);
    EXPECT_EQ(odd.value, 0u);
    // Extreme frames check that the int slots pass values through unchanged.
    images->first = utils::Frame{-3};
    images->last = utils::Frame{INT_MAX};
    EXPECT_EQ(i.firstFrame(i.data), -3);
    EXPECT_EQ(i.lastFrame(i.data), INT_MAX);
    // No render function is set, so the load answers null rather than an image.
    EXPECT_EQ(i.load(i.data, 0), nullptr) << "no image";

    const wn_ImageSize size = c.imageSize(c.data);
    EXPECT_EQ(size.width, 1920u);
    EXPECT_EQ(size.height, 1080u);
    // A width of -1 converted to size_t becomes SIZE_MAX. The size is restored afterwards so the
    // projection below sees 1920 by 1080.
    camera->size = utils::Dimensions{-1, 2};
    EXPECT_EQ(c.imageSize(c.data).width, SIZE_MAX) << "widened with the sign";
    camera->size = utils::Dimensions{1920, 1080};
    // Sixteen distinct values make any transposition or reordering in the copy visible to memcmp.
    camera->viewMatrix = math::Mat4F::fromColumnMajorArgs(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const wn_mat4x4 view = c.view(c.data, 7);
    EXPECT_EQ(std::memcmp(&view, camera->viewMatrix.a.data(), sizeof view), 0) << "element for element";
    // The camera records the frames it was asked for: exactly one call, with frame 7.
    EXPECT_EQ(camera->views, std::vector<int>{7});
    const wn_mat4x4 projection = c.projection(c.data, 0);
    // The slot's result must equal this projectMat result bit for bit; any different rounding
    // fails the memcmp.
    const math::Mat4F expected = math::projectMat(1000.0f / 1920.0f, 1920, 1080, 1, 0.1f, 100.0f);
    EXPECT_EQ(std::memcmp(&projection, expected.a.data(), sizeof projection), 0);
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(TrackerInputsTest, AGeometryInputWithoutGeometryAnswersAbsentAndNull)
{
    const wn_GeoInput g = *toWnGeoInput(geo, call.lifetime());
    // An input that answers nothing is not a failure: both slots give their empty value and
    // nothing is logged.
    geo->answerNone = true;
    EXPECT_EQ(g.geoHash(g.data).hasValue, 0);
    EXPECT_EQ(g.geo(g.data), nullptr);
    EXPECT_TRUE(takeErrors().empty());
}

// Each slot called with the user data it is given; what every slot answered, by name.
std::vector<std::pair<std::string, bool>> defaultsOfEverySlot(const wn_GeoInput& g, const wn_ImageInput& i,
                                                              const wn_Mask2DInput& m, const wn_TrackerCameraInput& c)
{
    // One call per entry, ten in all, so a caller can expect exactly ten logged errors when every
    // call fails. The four slots with struct results are called first, the rest while the list is
    // built.
    const wn_optional_wn_hash_t geoHash = g.geoHash(g.data);
    const wn_optional_wn_hash_t imageHash = i.imageHash(i.data, 2);
    const wn_LoadedMask mask = m.load2DMaskAt(m.data, 1);
    const wn_ImageSize size = c.imageSize(c.data);
    return {
        {"geoHash", geoHash.hasValue == 0 && geoHash.value == 0},
        {"geo", g.geo(g.data) == nullptr},
        {"imageHash", imageHash.hasValue == 0 && imageHash.value == 0},
        {"firstFrame", i.firstFrame(i.data) == 0},
        {"lastFrame", i.lastFrame(i.data) == 0},
        {"load", i.load(i.data, 2) == nullptr},
        {"load2DMaskAt", mask.mask == nullptr && mask.inverted == 0},
        {"projection", isIdentity(c.projection(c.data, 0))},
        {"view", isIdentity(c.view(c.data, 0))},
        {"imageSize", size.width == 0 && size.height == 0},
    };
}

TEST_F(TrackerInputsTest, NullUserDataAndFailingInputsLogOneErrorPerCallAndAnswerTheDefaults)
{
    // A render function and a mask at frame 1 are set, so only the error handling can make load
    // and load2DMaskAt answer their defaults.
    images->render = [](int) { return wn_img3f_new(2, 2); };
    masks->withMask = {1};
    wn_GeoInput g = *toWnGeoInput(geo, call.lifetime());
    wn_ImageInput i = *toWnImageInput(images, call.lifetime());
    wn_Mask2DInput m = *toWnMask2DInput(masks, call.lifetime());
    wn_TrackerCameraInput c = *toWnTrackerCameraInput(camera, call.lifetime());

    // Only the local copies lose their data pointers; the structs in the lifetime are untouched.
    g.data = i.data = m.data = c.data = nullptr;
    for (const auto& [slot, isDefault] : defaultsOfEverySlot(g, i, m, c)) {
        EXPECT_TRUE(isDefault) << slot;
    }
    // Each failing call logs its own error, not one for the whole batch.
    EXPECT_EQ(takeErrors(), std::vector<std::string>(10, "Implementation pointer can't be null."));

    // Fresh copies bring back valid data pointers, so this half tests inputs that throw.
    g = *toWnGeoInput(geo, call.lifetime());
    i = *toWnImageInput(images, call.lifetime());
    m = *toWnMask2DInput(masks, call.lifetime());
    c = *toWnTrackerCameraInput(camera, call.lifetime());
    geo->fail = images->fail = masks->fail = camera->fail = true;
    for (const auto& [slot, isDefault] : defaultsOfEverySlot(g, i, m, c)) {
        EXPECT_TRUE(isDefault) << slot;
    }
    // The input's own message is logged as it stands, once per call.
    EXPECT_EQ(takeErrors(), std::vector<std::string>(10, "the input failed"));
}

TEST_F(TrackerInputsTest, StructsAreFreedBeforeTheirReferencesAndEachLifetimeKeepsItsOwn)
{
    // The count before any conversion; each struct adds one reference.
    const long alone = geo.use_count();
    utils::LifetimeDefinition other;
    const wn_GeoInput* first = toWnGeoInput(geo, call.lifetime());
    const wn_GeoInput* second = toWnGeoInput(geo, other.lifetime());
    ASSERT_NE(first, nullptr);
    // Two structs from one input hold separate references, so the count rises by two.
    EXPECT_NE(first->data, second->data) << "one reference per struct";
    EXPECT_EQ(geo.use_count(), alone + 2);

    // Ending call drops only the first struct's reference.
    call.terminate();
    EXPECT_EQ(geo.use_count(), alone + 1);
    EXPECT_EQ(second->geoHash(second->data).value, 5u) << "the other struct is still usable";
    other.terminate();
    EXPECT_EQ(geo.use_count(), alone);
    EXPECT_TRUE(takeErrors().empty());
}

TEST_F(TrackerInputsTest, TheCoreReceivesTheLoadedImageItselfAndTheInputDoesNotFreeIt)
{
    std::vector<wn_img3f*> made;
    // Every image made is recorded, so the test can check that load returned that very pointer and
    // not a copy.
    images->render = [&made](int) { return made.emplace_back(wn_img3f_new(3, 2)); };
    const wn_ImageInput i = *toWnImageInput(images, call.lifetime());

    wn_img3f* received = i.load(i.data, 5);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(received, made[0]);
    EXPECT_TRUE(liveImage(received));
    // The input handed the image over, so the test frees it itself.
    wn_img3f_delete(received);
}

TEST_F(TrackerInputsTest, AMaskIsHandedToTheCoreAndTheCallsLifetimeEndsOnEveryPath)
{
    // Masks exist at frames 2 and 4 only; frame 3 has none.
    masks->withMask = {2, 4};
    const wn_Mask2DInput m = *toWnMask2DInput(masks, call.lifetime());

    const wn_LoadedMask handed = m.load2DMaskAt(m.data, 2);
    ASSERT_EQ(masks->made.size(), 1u);
    EXPECT_EQ(handed.mask, masks->made[0]);
    EXPECT_EQ(handed.inverted, 0);
    EXPECT_TRUE(masks->lifetimes.back().isTerminated()) << "what else the load tied to it is released";
    // extraReleased counts the loads whose own lifetime was ended, one so far.
    EXPECT_EQ(masks->extraReleased, 1);
    EXPECT_TRUE(deletedWhileLive(handed.mask)) << "the mask's release skips the image it handed over";

    // A frame without a mask still ends its load's lifetime, which brings the count to 2.
    const wn_LoadedMask none = m.load2DMaskAt(m.data, 3);
    EXPECT_EQ(none.mask, nullptr);
    EXPECT_EQ(masks->extraReleased, 2);

    // A load that fails after making its mask: the mask goes with the call's lifetime.
    masks->failAfterMaking = true;
    EXPECT_EQ(m.load2DMaskAt(m.data, 4).mask, nullptr);
    EXPECT_EQ(masks->extraReleased, 3);
    // The mask made before the failure was deleted with the call's lifetime, so deleting it again
    // reports an error.
    EXPECT_FALSE(deletedWhileLive(masks->made.back()));
    EXPECT_EQ(takeErrors(), std::vector<std::string>{"the input failed"});
}

TEST_F(TrackerInputsTest, ALoadedMaskIsAnImageOfWidthColumnsAndHeightRowsReleasedWithItsLifetime)
{
    utils::LifetimeDefinition owner;
    // Width 4 gives columns 0 to 3 and height 3 gives rows 0 to 2, so the pair (2, 3) is the last
    // row and column.
    const LoadedMask mask(4, 3, owner.lifetime());
    ASSERT_NE(mask.image(), nullptr);
    wn_img1b_set(mask.image(), 2, 3, 9); // the last row and column
    EXPECT_EQ(wn_img1b_get(mask.image(), 2, 3), 9);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
    wn_img1b* image = mask.image();
    // Ending the owner deletes the image; a second delete then reports an error.
    owner.terminate();
    EXPECT_FALSE(deletedWhileLive(image));

    utils::LifetimeDefinition failing;
    // Earlier log entries are cleared so the count below sees only the refused mask's error.
    takeErrors();
    const LoadedMask refused(-1, 3, failing.lifetime());
    EXPECT_EQ(refused.image(), nullptr) << "the core made no image: no mask";
    // The core's reason is logged now, not left for an unrelated later call on this thread to raise.
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
    const std::vector<std::string> errors = takeErrors();
    ASSERT_EQ(errors.size(), 1u);
    // The logged reason must begin with "Error: ".
    EXPECT_EQ(errors[0].rfind("Error: ", 0), 0u) << errors[0];
    failing.terminate();
}

TEST(ImageTest, RecordFormByAddressAndADroppedImageIsFreed)
{
    wn_img3f* native = wn_img3f_new(2, 2);
    {
        // Leaving this scope destroys image, which frees native because it was never released.
        const Image image(native);
        const Image none(nullptr);
        char expected[64];
        // The expected text is the address in hexadecimal with no padding, and 0x0 for null.
        std::snprintf(expected, sizeof expected, "Image(pointer=0x%llx)",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(native)));
        EXPECT_EQ(image.toString(), expected);
        EXPECT_EQ(none.toString(), "Image(pointer=0x0)");
        EXPECT_FALSE(image == none);
        EXPECT_EQ(image.pointer(), native);
        EXPECT_NE(image.hashCode(), none.hashCode());
        EXPECT_TRUE(liveImage(native));
    }
    EXPECT_FALSE(liveImage(native)) << "an image never handed over is freed, not leaked";

    wn_img3f* kept = wn_img3f_new(2, 2);
    {
        // The move passes the handle on, and release takes it back out. Neither the moved-from
        // Image nor the released one frees it at scope end.
        Image image(kept);
        Image moved = std::move(image);
        EXPECT_EQ(moved.release(), kept);
    }
    EXPECT_TRUE(liveImage(kept)) << "a released image is the receiver's";
    wn_img3f_delete(kept);
}

} // namespace
