// The face fitter's output geometry and its cache key, masks and the face texture.
#include "MienForgeFixture.h"

#include "face_testing/Thrown.h"
#include "mw/pt/ModelArgsAnimatedStorage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace mienforge_test {
namespace {

using face_testing::thrownMessage;
using wn::detail::MienForgeImpl;

// Expressions keyed on frames 1 and 2, two different ones.
std::string twoExpressionsText(MienForgeImpl const& impl)
{
    mw::pt::ModelArgsAnimatedStorage storage(impl.localArgs().globalArgsCount(), 0, 233);
    storage.setModelArgsAt(1, mw::model::FaceModelArgs(face().knownExpressionArgs(0), 0));
    storage.setModelArgsAt(2, mw::model::FaceModelArgs(face().knownExpressionArgs(1), 0));
    std::ostringstream text;
    // Written to text because setLocalArgs takes a string; the caller checks that this text
    // parses.
    storage.serialize(text, false);
    return text.str();
}

TEST(MienForgeOutputs, IdentityKeyHoldsVersionScaleUvSetArgumentsAndMaskBytes)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    // Three masks on: the bytes 1 1 1 in Base64, with the encoder's line feed.
    EXPECT_EQ(impl->appliedArgsModelHash(), "233 1.000000 0 " + impl->globalArgs().serialize() + " AQEB\n");
    // Switching mask 1 off zeroes the middle mask byte, so only the Base64 tail of the key
    // changes.
    impl->setMask(1, false);
    EXPECT_EQ(impl->appliedArgsModelHash(), "233 1.000000 0 " + impl->globalArgs().serialize() + " AQAB\n");
    // While expressions are off, a keyframe's key carries nothing of its own and equals the
    // identity key.
    impl->setKeyframe(4, facePose());
    EXPECT_EQ(impl->appliedArgsModelHashAt(4), impl->appliedArgsModelHash());
    impl->setUseEmotions(true);
    // With expressions on, the keyframe's serialized local arguments are appended to the identity
    // key, so keyframes with different expressions get different cache entries.
    EXPECT_EQ(impl->appliedArgsModelHashAt(4),
              impl->appliedArgsModelHash() +
                  mw::pt::ModelArgsAnimatedStorage::serialize(impl->localArgs().modelArgsAt(4)));
}

TEST(MienForgeOutputs, GeometryIsRebuiltOnlyWhenItsKeyChanges)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    // geoBuildsCount counts real builds, so each difference from this baseline shows which calls
    // missed the cache.
    const std::size_t before = impl->geoBuildsCount();
    const wn::geo::Geo first = impl->appliedArgsModel();
    const wn::geo::Geo second = impl->appliedArgsModel();
    // Two calls with an unchanged key cost one build; the second returns the cached geometry.
    EXPECT_EQ(impl->geoBuildsCount(), before + 1);
    EXPECT_EQ(first.geoVertices(), second.geoVertices());
    EXPECT_EQ(first.facesCount(), impl->faceModel().geo().facesCount());

    // Switching the eyes off drops exactly the faces of that mask; every point stays.
    impl->setMask(0, false);
    const wn::geo::Geo withoutEyes = impl->appliedArgsModel();
    EXPECT_EQ(impl->geoBuildsCount(), before + 2);
    // The mask's faceFlags bitset gives how many faces it covers; the assertion keeps the face
    // count check from passing trivially with an empty mask.
    const std::size_t eyeFaces = impl->faceModel().masks()[0].faceFlags.count();
    ASSERT_GT(eyeFaces, 0u);
    EXPECT_EQ(withoutEyes.facesCount(), first.facesCount() - eyeFaces);
    EXPECT_EQ(withoutEyes.pointsCount(), first.pointsCount());

    // Without expressions a keyframe shares the identity geometry and its cache entry.
    impl->setKeyframe(1, facePose());
    EXPECT_EQ(impl->appliedArgsModelAt(1).geoVertices(), withoutEyes.geoVertices());
    EXPECT_EQ(impl->appliedArgsModelVerticesAt(1), impl->appliedArgsModelVertices());
    // Neither keyframe call added a build, so both were served by the identity entry built after
    // the mask change.
    EXPECT_EQ(impl->geoBuildsCount(), before + 2);
}

TEST(MienForgeOutputs, KeyframeGeometryCarriesItsOwnExpression)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    impl->setKeyframe(1, facePose());
    impl->setKeyframe(2, facePose());
    impl->setUseEmotions(true);
    ASSERT_TRUE(impl->setLocalArgs(twoExpressionsText(*impl)));

    const std::size_t before = impl->geoBuildsCount();
    const std::vector<glm::vec3> one = impl->appliedArgsModelVerticesAt(1);
    const std::vector<glm::vec3> two = impl->appliedArgsModelVerticesAt(2);
    impl->appliedArgsModelAt(1);
    impl->appliedArgsModelAt(2);
    // Four builds for four calls: with distinct expressions neither keyframe reuses the other's
    // entry, and the vertices call and the geometry call of a keyframe each build once.
    EXPECT_EQ(impl->geoBuildsCount(), before + 4);

    // Zero identity arguments, so the expected vertices carry only each keyframe's expression on
    // top of the rest shape.
    const std::vector<double> identity(face().identityModel().argsCount(), 0.0);
    for (const auto& [vertices, variant] : {std::pair{&one, 0u}, std::pair{&two, 1u}}) {
        const std::vector<double> expression = face().knownExpressionArgs(variant);
        double worst = 0.0;
        for (std::uint32_t v = 0; v < vertices->size(); ++v) {
            // Weights (1, 0, 0) on a triangle made of three copies of v make the surface point
            // exactly vertex v.
            const wn::geo::SurfacePoint vertex{glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(v)};
            worst = std::max(
                worst, glm::distance(glm::dvec3((*vertices)[v]), face().deformedPoint(vertex, identity, expression)));
        }
        // The tolerance absorbs float rounding in the built vertices against the double-precision
        // reference.
        EXPECT_LT(worst, 1e-4) << "expression " << variant;
    }
}

TEST(MienForgeOutputs, TextureKeyAndColours)
{
    FakeCamera camera;
    const auto impl = makeImpl(camera);
    ASSERT_TRUE(impl->faceTextureAvailable());
    const std::string prefix = "102 " + impl->faceModel().version().name + " ";
    const std::string defaultKey = impl->faceTextureHash();
    // Only the prefix is checked for the default colours; the rest of the key depends on those
    // colours' bytes.
    EXPECT_EQ(defaultKey.substr(0, prefix.size()), prefix);

    const std::vector<glm::vec3> tooMany(4, glm::vec3(0.5f));
    // Four colours are refused and the colours stay at their defaults, so a failed set leaves
    // nothing half-written.
    EXPECT_THROW(impl->setFaceTextureColors(tooMany), std::invalid_argument);
    EXPECT_EQ(impl->faceTextureColors(), MienForgeImpl::defaultFaceTextureColors());

    // 36 zero bytes are 48 'A's in Base64.
    impl->setFaceTextureColors(std::vector<glm::vec3>(3, glm::vec3(0.0f)));
    EXPECT_EQ(impl->faceTextureHash(), prefix + std::string(48, 'A') + "\n");
    impl->setFaceTextureColors({glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1e-30f)});
    // A 1e-30 component changes the float's bytes, so the key follows the raw bytes of the colours
    // rather than rounded values.
    EXPECT_NE(impl->faceTextureHash(), prefix + std::string(48, 'A') + "\n");

    const cv::Mat texture = impl->faceTexture();
    EXPECT_EQ(texture.type(), CV_32FC3);
    EXPECT_FALSE(texture.empty());
    // The model with replaced UVs has one point per point UV of the default texture info.
    EXPECT_EQ(impl->appliedArgsReplacedUvsModel().pointsCount(),
              impl->faceModel().defaultTextureInfo()->pointUvs().size());
}

TEST(MienForgeOutputs, VersionWithoutTextureRefusesTextureOutputs)
{
    face_testing::FaceDataOptions options;
    // The test data's mesh lacks a texture UV set, which is what makes faceTextureAvailable false.
    options.meshWithoutTextureUvSet = MESH;
    const FaceDataFolder noTexture(options);
    FakeCamera camera;
    MienForgeImpl impl(camera, noTexture.folder);
    impl.setKeyframe(0, facePose());
    EXPECT_FALSE(impl.faceTextureAvailable());
    auto message = [](std::string const& function, int line) {
        return "Invalid arguments in function \"" + function + "\" in line " + std::to_string(line) +
            ". (faceTextureAvailable()) is false";
    };
    // Each texture output checks the same precondition and throws invalid_argument; the whole
    // message is compared, function name included.
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl.faceTexture(); }), message("faceTexture", 1622));
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl.appliedArgsReplacedUvsModel(); }),
              message("appliedArgsReplacedUvsModel", 1653));
    EXPECT_EQ(thrownMessage<std::invalid_argument>([&] { impl.appliedArgsReplacedUvsModelAt(0); }),
              message("appliedArgsReplacedUvsModelAt", 1642));
}

} // namespace
} // namespace mienforge_test
