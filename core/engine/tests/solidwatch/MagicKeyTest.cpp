// The rigid tracker's magic key: its provider's answers and the caches it holds.
#include "TrackerFixture.h"

#include "edges/detail/Mesh.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <limits>

namespace {

using solidwatchtest::Clip;
using solidwatchtest::pose;

// The provider takes poses, geometry, keyframes and scale from the tracker, and views,
// projections, image hashes and the image format from the clip's inputs. It gives no ignorable
// faces, helpers, mask hash or mask data, even though faces 1 and 2 are ignored and frame 4 has a
// mask.
TEST(MagicKeyProvider, AnswersFromTheTrackerItsInputsAndNothingElse)
{
    Clip clip;
    // 1300 px differs from the tracker's STATIC focal length, so the check on the next line can
    // show which projection the provider hands on.
    clip.camera.projections[4] = solidwatchtest::cameraProjection(1300.0f);
    clip.camera.views[4] = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0, 0));
    clip.images.images[4] = cv::Mat_<cv::Vec3f>(2, 3, cv::Vec3f(0.5f, 0.25f, 0.125f));
    clip.masks.masks[4] = wn::LoadedMask{cv::Mat_<std::uint8_t>(2, 3, std::uint8_t(255)), false};
    const auto t = clip.tracker();
    t->setFocalLengthMode(wn::FocalLengthMode::STATIC_FOCAL_LENGTH); // the tracker's projection differs
    t->setKeyframe(4, pose({0, 1, 0}, 15, {0, 0, -5}));
    t->setKeyframe(-2, pose({0, 1, 0}, 5, {0, 0, -5}));
    t->setIgnoredFaces(wn::geo::FaceIdSet({1, 2}));
    t->setScale(2.0f);
    wn::MagicKeyI& provider = t->magicKey().provider();

    EXPECT_EQ(provider.globalTransformationMatAt(4), t->modelMat(4));
    EXPECT_EQ(&provider.transformedGeoAt(4), &t->geo());
    EXPECT_EQ(&provider.transformedGeoAt(99), &t->geo());
    // With scale 2, the box from -1 to 1 corresponds to an unscaled box from -0.5 to 0.5.
    EXPECT_EQ(provider.transformedGeoBBox(), std::make_pair(glm::vec3(-1.0f), glm::vec3(1.0f))) << "scaled";
    EXPECT_EQ(provider.cameraViewMatAt(4), clip.camera.views[4]);
    EXPECT_EQ(provider.cameraProjMatAt(4), clip.camera.projections[4]);
    EXPECT_NE(provider.cameraProjMatAt(4), t->projectionMat(4));
    EXPECT_EQ(provider.allKeyFrames(), (std::vector<int>{-2, 4}));
    EXPECT_EQ(provider.ignorableFaceIds().size(), 0u);
    EXPECT_TRUE(provider.loadHelpersAt(4).empty());
    EXPECT_EQ(provider.imageInputHash(4), clip.images.imageHash(4));
    EXPECT_FALSE(provider.imageInputHash(5));
    EXPECT_FALSE(provider.mask2dInputHash(4));
    EXPECT_EQ(provider.singleGeometryHashAt(7), clip.geo.hash);
    EXPECT_EQ(provider.imageFormat(), (wn::math::AABBoxI{0, 0, 1920, 1080}));
    EXPECT_EQ(provider.ownerId(), reinterpret_cast<std::uintptr_t>(t.get()));

    // Filled with 7 beforehand, so the assertion after the call can tell whether the mask was
    // written to.
    cv::Mat_<std::uint8_t> mask(1, 1, std::uint8_t(7));
    EXPECT_FALSE(provider.load2dMaskAt(4, mask));
    EXPECT_EQ(mask(0, 0), 7) << "untouched";
    EXPECT_EQ(clip.masks.loads, 0);

    // Warnings are turned into a DetectionException that carries the same message.
    try {
        provider.showWarningMessage("Too few features");
        ADD_FAILURE() << "no exception";
    } catch (wn::exceptions::DetectionException const& e) {
        EXPECT_STREQ(e.what(), "Too few features");
    }
}

// An image is handed on only if every value is finite and no greater than 1. Otherwise the call
// returns false and the output matrix keeps its 1×1 contents.
TEST(MagicKeyProvider, HandsOnOnlyFramesOfFiniteValuesInRange)
{
    struct Case {
        char const* name;
        float bad; // written into one pixel; 0 writes 0.75, a usable value
        bool present;
        bool loaded;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (Case const c :
         {Case{"finite", 0.0f, true, true}, Case{"NaN", nan, true, false}, Case{"infinite", -inf, true, false},
          Case{"above one", 1.5f, true, false}, Case{"missing", 0.0f, false, false}}) {
        SCOPED_TRACE(c.name);
        Clip clip;
        if (c.present) {
            cv::Mat_<cv::Vec3f> image(3, 4, cv::Vec3f(0.5f, 0.25f, 0.125f));
            // Changes the green channel of the pixel at row 2, column 1. For the finite case it
            // becomes 0.75, so the copied image can be told apart from the fill colour.
            image(2, 1)[1] = c.bad == 0.0f ? 0.75f : c.bad;
            clip.images.images[6] = image;
        }
        const auto t = clip.tracker();
        cv::Mat_<cv::Vec3f> out(1, 1, cv::Vec3f(9, 9, 9));
        EXPECT_EQ(t->magicKey().provider().loadLinearRgbImageAt(6, out), c.loaded);
        if (c.loaded) {
            ASSERT_EQ(out.size(), cv::Size(4, 3));
            EXPECT_EQ(out(2, 1), cv::Vec3f(0.5f, 0.75f, 0.125f));
            EXPECT_EQ(out(0, 0), cv::Vec3f(0.5f, 0.25f, 0.125f));
        } else {
            ASSERT_EQ(out.size(), cv::Size(1, 1));
            EXPECT_EQ(out(0, 0), cv::Vec3f(9, 9, 9)) << "untouched";
        }
    }
}

// On an existing keyframe, detection data replaces the pose and moves the pins to where the new
// pose shows them. On any other frame it adds a keyframe with that pose.
TEST(MagicKeyProvider, DetectionDataPosesAKeyframeWithItsPinsOrKeysANewFrame)
{
    Clip clip;
    const auto t = clip.tracker();
    t->setKeyframe(3, pose({0, 1, 0}, 15, {0, 0, -5}));
    ASSERT_TRUE(t->addPin(3, {960, 540}));
    // Moves the pin away from its projection, so its later position can only come from the
    // re-posing.
    t->movePin(3, 0, {100, 100});
    wn::MagicKeyI& provider = t->magicKey().provider();

    const glm::mat4 detected = pose({0, 1, 0}, 30, {0.4f, 0, -6});
    provider.setDetectionData(3, detected);
    EXPECT_EQ(t->modelMat(3), detected);
    const glm::vec3 point = *wn::geo::getSurfacePoint(t->geo(), t->pin(3, 0)->surfacePoint());
    const glm::vec2 shown = solidwatchtest::project(t->projectionMat(3), t->viewMat(3), detected, point);
    EXPECT_LT(glm::distance(t->pin(3, 0)->imgPos(), shown), 1e-3f) << "the pin moved to the new pose";

    provider.setDetectionData(8, detected);
    EXPECT_EQ(t->keyframes(), (std::vector<int>{3, 8}));
    EXPECT_EQ(t->modelMat(8), detected);
}

// The mesh cache is registered under the provider's owner id, and looking it up there returns the
// same shared object. After four stores, key 1 is no longer held but key 4 is.
TEST(MagicKey, RegistersAMeshCacheOfThreeForItsOwner)
{
    Clip clip;
    const auto t = clip.tracker();
    const wn::utils::OwnerId owner = t->magicKey().provider().ownerId();
    const std::shared_ptr<wn::MagicKey::MeshCache> cache = t->magicKey().meshCache();
    EXPECT_EQ(wn::utils::Storage<wn::MagicKey::MeshCache>(owner, 100).get(), cache);
    const auto mesh = std::make_shared<edges::detail::Mesh>();
    for (std::uint64_t key = 1; key <= 4; ++key) {
        cache->store(wn::utils::Hash(key), mesh);
    }
    EXPECT_FALSE(cache->get(wn::utils::Hash(1))) << "a capacity of three";
    EXPECT_TRUE(cache->get(wn::utils::Hash(4)));
}

} // namespace
