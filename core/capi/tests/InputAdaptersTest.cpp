// The tracker inputs over a host's callback structs: what is copied and what is read through the host's
// address, when the geometry is fetched, that every handle a callback hands over is freed at once and
// exactly once, the masks through the corner trackers' mask filter, the caches, and the results store.
#include "inputs/HostCallbacks.h"
#include "inputs/InputAdapters.h"
#include "inputs/ResultsStorage.h"
#include "geo/GeoHandles.h"
#include "values/ValueHandles.h"

#include "support/Geometry.h"
#include "support/HostScene.h"
#include "support/LastError.h"

#include "tracking/Mask2DInputI.h"
#include "tracking/corner_trackers/Mask2dFilter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using capi_test::HostScene;
using capi_test::HostStorage;
using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::takeLastError;
using wn::c::detail::handleName;
using wn::c::detail::HandleRegistry;

// Whether h is still registered under its type's name. A deleted handle is no longer live, which
// is how the tests see that a handed-over handle was freed.
template <class H>
bool live(H const* h)
{
    return HandleRegistry::instance().contains(h, handleName<H>());
}

// What a missing geometry is recorded as, whether the key is absent or the host answers null.
const LastError ABSENT_GEO{wn_ErrorType_AbsentGeo, "the operation requires geo"};

TEST(GeoInput, AnAbsentKeyFailsAsAMissingGeometryWithoutAskingForIt)
{
    HostScene scene;
    // With no key, the geometry call fails before the host is asked, so the fetch count stays 0.
    scene.geo.key.reset();
    wn_SolidWatch* h = scene.tracker();
    ASSERT_EQ(takeLastError(), NO_ERROR);

    EXPECT_EQ(wn_SolidWatch_geo(h), nullptr);
    EXPECT_EQ(takeLastError(), ABSENT_GEO);
    EXPECT_EQ(scene.geo.fetches, 0);
    wn_SolidWatch_delete(h);
}

TEST(GeoInput, IsFetchedOncePerKeyAndStaysTheHosts)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    // Two geometry calls under one key fetch only once; each answer is a handle of the test's own,
    // deleted here.
    for (int i = 0; i < 2; ++i)
        wn_Geo_delete(wn_SolidWatch_geo(h));
    EXPECT_EQ(scene.geo.fetches, 1);

    // A new key fetches again. The copy handed out has the host's point count, while the host's
    // own geometry stays registered.
    scene.geo.key = 2;
    wn_Geo* copy = wn_SolidWatch_geo(h);
    EXPECT_EQ(scene.geo.fetches, 2);
    EXPECT_EQ(takeLastError(), NO_ERROR);
    EXPECT_TRUE(live(scene.geo.geometry));
    EXPECT_EQ(wn_Geo_pointsCount(copy), wn_Geo_pointsCount(scene.geo.geometry));
    wn_Geo_delete(copy);
    wn_SolidWatch_delete(h);
}

TEST(GeoInput, ANullOrForeignGeometryFailsTheCallThatNeedsIt)
{
    HostScene scene;
    wn_SolidWatch* h = scene.tracker();
    // A null answer fails as a missing geometry, with the same record as an absent key.
    scene.geo.answerNull = true;
    EXPECT_EQ(wn_SolidWatch_geo(h), nullptr);
    EXPECT_EQ(takeLastError(), ABSENT_GEO);

    // An answer that is no geometry handle is refused without being read.
    int notAGeo = 0;
    // Kept so it can be put back before the tracker is deleted.
    wn_Geo* const real = scene.geo.geometry;
    scene.geo.answerNull = false;
    scene.geo.geometry = reinterpret_cast<wn_Geo*>(&notAGeo);
    // A key not used before, so the host is asked again and hands out the int's address.
    scene.geo.key = 5;
    EXPECT_EQ(wn_SolidWatch_geo(h), nullptr);
    // The answer is refused as no wn_Geo handle.
    EXPECT_EQ(takeLastError(), capi_test::invalidHandle("wn_Geo"));
    scene.geo.geometry = real;
    wn_SolidWatch_delete(h);
}

TEST(CameraInput, HandsTheHostsMatricesOverColumnByColumn)
{
    HostScene scene;
    // No two elements alike, so a transposition or a swapped column shows.
    for (int c = 0; c < 4; ++c)
        scene.camera.projection.cols[c] = {1.0f + c, 5.0f + c, 9.0f + c, 13.0f + c};
    wn_SolidWatch* h = scene.tracker();
    const wn_mat4x4 projection = wn_SolidWatch_projectionMat(h, 3);
    // Only x and w of each column are compared. Column c was set to (1 + c, 5 + c, 9 + c, 13 + c),
    // so a transposed or reordered matrix would change them.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(projection.cols[c].x, scene.camera.projection.cols[c].x);
        EXPECT_EQ(projection.cols[c].w, scene.camera.projection.cols[c].w);
    }
    EXPECT_EQ(takeLastError(), NO_ERROR);
    wn_SolidWatch_delete(h);
}

TEST(ImageInput, TakesAFramesPixelsAndFreesItsHandleAtOnce)
{
    capi_test::HostImages images;
    // Frames -3 to 12. Frame 7 has no image; every other frame has a 4 x 2 image whose pixel at
    // row r, column c is (frame, r, c).
    images.first = -3;
    images.last = 12;
    images.render = [](wn_frame_t frame) {
        if (frame == 7)
            return static_cast<wn_img3f*>(nullptr);
        wn_img3f* image = wn_img3f_new(4, 2);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c)
                wn_img3f_set(image, r, c, {float(frame), float(r), float(c)});
        return image;
    };
    const wn_ImageInput host = images.input();
    const wn::c::detail::ImageInput input(&host, "imageInput");
    EXPECT_EQ(input.firstFrame(), -3);
    EXPECT_EQ(input.lastFrame(), 12);

    // Frame 5 at row 1, column 3 gives (5, 1, 3); cv::Size is width by height, hence (4, 2).
    const auto image = input.loadLinearRgbImageAt(5);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), cv::Size(4, 2));
    EXPECT_EQ((*image)(1, 3), cv::Vec3f(5, 1, 3));
    // The handle the host handed over was freed once its pixels were taken.
    EXPECT_FALSE(live(images.handedOut.at(0)));

    // A null image is no failure: the frame simply has no pixels.
    EXPECT_FALSE(input.loadLinearRgbImageAt(7).has_value());

    int notAnImage = 0;
    images.render = [&](wn_frame_t) { return reinterpret_cast<wn_img3f*>(&notAnImage); };
    // Called directly rather than through an export, a non-image answer throws instead of being
    // recorded.
    EXPECT_THROW(input.loadLinearRgbImageAt(1), wn::c::detail::InvalidHandleException);
}

// The corner trackers' mask filter over the mask adapter, as a tracker wires them.
class MaskBridge : public tracking::Mask2DInputI {
public:
    explicit MaskBridge(wn::Mask2DInputI const& masks) : masks(masks) {}

    // Returns false when the adapter has no mask for the frame; otherwise it returns the mask as
    // floats together with its inverted flag.
    bool loadMaskAt(tracking::frame_t frame, cv::Mat_<float>& mask, bool& inverted) override
    {
        const std::optional<wn::LoadedMask> loaded = masks.load2DMaskAt(frame);
        if (!loaded)
            return false;
        loaded->mask.convertTo(mask, CV_32F);
        inverted = loaded->inverted;
        return true;
    }

private:
    wn::Mask2DInputI const& masks;
};

// The features at these image points that the filter keeps at the frame.
std::vector<int> kept(tracking::corners::Mask2dFilter& filter, int frame, std::vector<glm::vec2> const& points)
{
    // Each point becomes a feature whose id is its position in the list, with quality 1 and zero
    // flow and backtrack errors; the ids left after filtering are returned.
    tracking::corners::CornersAndProperties corners;
    for (std::size_t i = 0; i < points.size(); ++i) {
        corners.ids.push_back(static_cast<int>(i));
        corners.points.push_back(points[i]);
        corners.qualities.push_back(1.0f);
        corners.flowErrors.push_back(0.0f);
        corners.backtrackDistances.push_back(0.0f);
    }
    return filter.filter(frame, std::move(corners)).ids;
}

TEST(MaskInput, DropsFeaturesOnTheMaskOrOffItWhenInverted)
{
    capi_test::HostMasks masks;
    // Frame 1 sets row 2, column 3 of a 10 x 10 mask, and frame 2 sets the same pixel but is
    // inverted. Frame 3 is 10 wide with no rows, and frame 4 has no mask.
    masks.masks[1] = {10, 10, {{2, 3}}, 0};
    masks.masks[2] = {10, 10, {{2, 3}}, 1};
    masks.masks[3] = {10, 0, {}, 0};
    const wn_Mask2DInput host = masks.input();
    const wn::c::detail::Mask2DInput input(&host, "maskInput");
    MaskBridge bridge(input);
    tracking::corners::Mask2dFilter filter(bridge, nullptr);

    // (3.4, 2.4) lies on pixel (2, 3), (3.6, 2.4) on (2, 4), (12, 2) outside the mask.
    const std::vector<glm::vec2> points{{3.4f, 2.4f}, {3.6f, 2.4f}, {12.0f, 2.0f}};
    // Not inverted: the feature on the set pixel, point 0, is dropped.
    EXPECT_EQ(kept(filter, 1, points), (std::vector<int>{1, 2}));
    // Inverted: the feature on an unset pixel inside the mask, point 1, is dropped, while point 2,
    // past the mask's columns, is kept.
    EXPECT_EQ(kept(filter, 2, points), (std::vector<int>{0, 2}));
    EXPECT_TRUE(kept(filter, 3, points).empty()); // a mask without rows drops every feature
    EXPECT_EQ(kept(filter, 4, points), (std::vector<int>{0, 1, 2})); // no mask
    // Frames 1 to 3 each handed out one mask and every one was freed; frame 4 handed out nothing.
    ASSERT_EQ(masks.handedOut.size(), 3u);
    for (wn_img1b* mask : masks.handedOut)
        EXPECT_FALSE(live(mask));
}

TEST(MaskInput, ReadsTheHostsStructAtEveryCall)
{
    capi_test::HostMasks first;
    capi_test::HostMasks second;
    // The second host's mask for frame 4 carries the flag 5.
    second.masks[4] = {2, 2, {}, 5};
    wn_Mask2DInput host = first.input();
    const wn::c::detail::Mask2DInput input(&host, "maskInput");
    // The first host has no mask for frame 4.
    EXPECT_FALSE(input.load2DMaskAt(4).has_value());

    // Overwriting the struct at the same address switches the adapter to the second host, because
    // the struct is read anew at each call; each host was asked once.
    host = second.input();
    const auto mask = input.load2DMaskAt(4);
    ASSERT_TRUE(mask.has_value());
    EXPECT_TRUE(mask->inverted); // any non-zero flag
    EXPECT_EQ(first.loads, 1);
    EXPECT_EQ(second.loads, 1);

    // Clearing the callback in place is noticed on the next call, which throws an error naming the
    // callback and the argument instead of calling it.
    host.load2DMaskAt = nullptr;
    try {
        input.load2DMaskAt(4);
        FAIL() << "a null callback was called";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "The callback 'load2DMaskAt' of the argument 'maskInput' must not be null.");
    }
}

// A byte cache of one entry that remembers the vectors it was lent.
struct HostCache {
    // The get callback notes each vector it is lent and, for the stored key, appends the stored
    // bytes. The store callback notes its vector and copies the key and the bytes.
    wn_CacheInput input()
    {
        return {this,
                [](void* d, wn_hash_t key, wn_vector_char* out) {
                    HostCache& cache = capi_test::self<HostCache>(d);
                    cache.lent.push_back(out);
                    // A key other than the stored one answers 0 and leaves the vector empty.
                    if (key != cache.key)
                        return 0;
                    for (char byte : cache.bytes)
                        wn_vector_char_pushBack(out, byte);
                    return 3;
                },
                [](void* d, wn_hash_t key, const wn_vector_char* bytes) {
                    HostCache& cache = capi_test::self<HostCache>(d);
                    cache.lent.push_back(bytes);
                    cache.key = key;
                    cache.bytes.assign(wn_vector_char_dataArray(bytes),
                                       wn_vector_char_dataArray(bytes) + wn_vector_char_size(bytes));
                    return 1;
                }};
    }

    wn_hash_t key = 0;
    std::string bytes;
    // Kept only to check afterwards that each lent vector was freed.
    std::vector<const wn_vector_char*> lent;
};

TEST(CacheInput, StoresAndFindsBytesAndFreesEveryVectorItLent)
{
    HostCache host;
    const auto cache =
        wn::c::detail::cacheOrNull(std::make_unique<wn_CacheInput>(host.input()).get(), "detectionCache");
    ASSERT_NE(cache, nullptr);
    // Nothing is stored yet, so the first lookup misses.
    EXPECT_FALSE(cache->get(wn::utils::Hash(9)).has_value());
    EXPECT_TRUE(cache->store(wn::utils::Hash(9), {1, 2, 250}));
    // The host holds the same three bytes that were stored.
    EXPECT_EQ(host.bytes, std::string("\x01\x02\xfa"));
    EXPECT_EQ(cache->get(wn::utils::Hash(9)), wn::ByteVector({1, 2, 250}));

    // Three vectors were lent, one for each get and one for the store, and none of them is still
    // registered.
    ASSERT_EQ(host.lent.size(), 3u);
    for (const wn_vector_char* vector : host.lent)
        EXPECT_FALSE(live(vector));
    // No cache struct means no cache, not a failure.
    EXPECT_EQ(wn::c::detail::cacheOrNull(nullptr, "detectionCache"), nullptr);
}

TEST(ResultsStorage, RemovesBeforeAfterAndAllAsRangesOverTheWholeFrameNumbers)
{
    HostStorage host;
    const auto storage = wn::c::detail::wrapOrNull(&host.callbacks, "resultsStorage");
    // Removing everything, before 10 and after 10 each become one range call: everything is
    // [INT_MIN, INT_MAX], before 10 ends at 9 and after 10 starts at 11. A single frame goes to
    // its own callback.
    storage->removeAllTrackData();
    storage->removeTrackDataBefore(10);
    storage->removeTrackDataAfter(10);
    storage->removeTrackData(4);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"removeTrackDataRange(-2147483648, 2147483647)",
                                        "removeTrackDataRange(-2147483648, 9)", "removeTrackDataRange(11, 2147483647)",
                                        "removeTrackData(4)"}));
}

TEST(ResultsStorage, KeepsNothingOfItsOwnInTheStateText)
{
    HostStorage host;
    const auto storage = wn::c::detail::wrapOrNull(&host.callbacks, "resultsStorage");
    // The state text is empty, any text is accepted back, and a reset asks the host nothing.
    EXPECT_EQ(storage->serialize(), "");
    EXPECT_TRUE(storage->deserialize("22 serialization::archive garbage"));
    storage->reset();
    EXPECT_TRUE(host.calls.empty());
    // A null callbacks struct gives no store.
    EXPECT_EQ(wn::c::detail::wrapOrNull(nullptr, "resultsStorage"), nullptr);
}

TEST(ResultsStorage, ReadsModesOtherThanStaticAndZoomAsCamera)
{
    HostStorage host;
    const auto storage = wn::c::detail::wrapOrNull(&host.callbacks, "resultsStorage");
    // The host's answer 0 is camera, 1 is static and 2 is zoom; any other answer, here 7 and -1,
    // is read as camera.
    const std::vector<std::pair<int, wn::FocalLengthMode>> cases{{0, wn::FocalLengthMode::CAMERA_FOCAL_LENGTH},
                                                                 {1, wn::FocalLengthMode::STATIC_FOCAL_LENGTH},
                                                                 {2, wn::FocalLengthMode::ZOOM_FOCAL_LENGTH},
                                                                 {7, wn::FocalLengthMode::CAMERA_FOCAL_LENGTH},
                                                                 {-1, wn::FocalLengthMode::CAMERA_FOCAL_LENGTH}};
    for (const auto& [answer, mode] : cases) {
        host.mode = answer;
        EXPECT_EQ(storage->focalLengthMode(), mode) << answer;
    }
}

TEST(ResultsStorage, TakesTrackedFramesOverAndFreesTheirVector)
{
    HostStorage host;
    host.models[3] = capi_test::identityMat();
    host.models[-8] = capi_test::identityMat();
    const auto storage = wn::c::detail::wrapOrNull(&host.callbacks, "resultsStorage");
    // Frames come back in ascending order, -8 before 3, and the one vector the host handed out is
    // freed.
    EXPECT_EQ(storage->trackframes(), (std::vector<int>{-8, 3}));
    ASSERT_EQ(host.handedOut.size(), 1u);
    EXPECT_FALSE(live(host.handedOut[0]));
    EXPECT_TRUE(storage->hasTrackframes());

    // A null vector from the host reads as no tracked frames.
    host.nullTrackframes = true;
    EXPECT_TRUE(storage->trackframes().empty());
}

// A second store whose user data must never reach a callback.
TEST(ResultsStorage, CallsTheHostsCurrentCallbacksWithTheUserDataOfCreation)
{
    HostScene scene;
    HostStorage host;
    HostStorage other;
    wn_SolidWatch* h = scene.tracker(&host.callbacks);
    wn_SolidWatch_setKeyframe(h, 4, capi_test::cubeInFront());

    // The struct is read through its address at each call, so the new callback is used. The user
    // data stays the one given at creation, so the replaced callback notes on host and other is
    // never reached.
    host.callbacks.data = &other;
    host.callbacks.modelMatAt = [](void* d, wn_frame_t frame) {
        capi_test::self<HostStorage>(d).note("replaced(" + std::to_string(frame) + ")");
        return capi_test::translationMat(1, 2, 3);
    };
    const wn_mat4x4 model = wn_SolidWatch_modelMat(h, 4);
    // The translation (1, 2, 3) sits in the last column, so its y is 2.
    EXPECT_EQ(model.cols[3].y, 2.0f);
    EXPECT_EQ(host.calls.back(), "replaced(4)");
    EXPECT_TRUE(other.calls.empty());

    // A callback cleared after creation fails the call that needs it, which records kind Uknown.
    host.callbacks.modelMatAt = nullptr;
    wn_SolidWatch_modelMat(h, 4);
    EXPECT_EQ(takeLastError(),
              LastError(wn_ErrorType_Uknown,
                        "The callback 'modelMatAt' of the argument "
                        "'resultsStorage' must not be null."));
    wn_SolidWatch_delete(h);
}

TEST(TrackerInputs, RefuseNullStructsAndNullCallbacksNamingTheArgument)
{
    HostScene scene;
    const wn_GeoInput geo = scene.geo.input();
    const wn_TrackerCameraInput camera = scene.camera.input();
    const wn_ImageInput images = scene.images.input();
    wn_GeoInput noGeoHash = geo;
    noGeoHash.geoHash = nullptr;
    wn_ImageInput noLoad = images;
    noLoad.load = nullptr;
    HostStorage storage;
    wn_SolidWatchResultsStorage noRange = storage.callbacks;
    noRange.removeTrackDataRange = nullptr;
    // A cache that can be read but not stored into.
    wn_CacheInput noStore{nullptr, [](void*, wn_hash_t, wn_vector_char*) { return 0; }, nullptr};

    struct Case {
        const wn_GeoInput* geo;
        const wn_TrackerCameraInput* camera;
        const wn_ImageInput* images;
        const wn_Mask2DInput* mask;
        const wn_SolidWatchResultsStorage* storage;
        const wn_CacheInput* edgeCache;
        std::string text;
    };
    // Each case leaves out exactly one required struct or callback. The store and the edge cache
    // are null in every case but their own, and that null is not refused.
    const std::vector<Case> cases{
        {nullptr, &camera, &images, &scene.maskInput, nullptr, nullptr, "The argument 'geoInput' must not be null."},
        {&geo, nullptr, &images, &scene.maskInput, nullptr, nullptr, "The argument 'cameraInput' must not be null."},
        {&geo, &camera, nullptr, &scene.maskInput, nullptr, nullptr, "The argument 'imageInput' must not be null."},
        {&geo, &camera, &images, nullptr, nullptr, nullptr, "The argument 'maskInput' must not be null."},
        {&noGeoHash, &camera, &images, &scene.maskInput, nullptr, nullptr,
         "The callback 'geoHash' of the argument 'geoInput' must not be null."},
        {&geo, &camera, &noLoad, &scene.maskInput, nullptr, nullptr,
         "The callback 'load' of the argument 'imageInput' must not be null."},
        {&geo, &camera, &images, &scene.maskInput, &noRange, nullptr,
         "The callback 'removeTrackDataRange' of the argument 'resultsStorage' must not be null."},
        {&geo, &camera, &images, &scene.maskInput, nullptr, &noStore,
         "The callback 'store' of the argument 'edgeCache' must not be null."},
    };
    // Each attempt makes no tracker and records kind Uknown with the argument named.
    for (const Case& c : cases) {
        EXPECT_EQ(wn_SolidWatch_new(c.geo, c.camera, c.images, c.mask, c.storage, nullptr, c.edgeCache), nullptr);
        EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_Uknown, c.text));
    }
}

} // namespace
