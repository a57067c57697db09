// Edge refinement after a rigid solve: when it is skipped, the feature-error test that bounds it, and
// a rendered cube refined back toward its true pose.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <testsupport/MatrixDifference.h>

#include "RecordingClient.h"
#include "clip/Scene.h"
#include "edges/support/EdgeMeshes.h"
#include "tracking/experimental/Postprocessing.h"
#include "tracking/solving/LossFunctions.h"

namespace tracking::experimental {
namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;

class FakeProvider : public ExperimentalDataProvider {
public:
    std::shared_ptr<edges::detail::Mesh> mesh;
    cv::Mat image;
    bool delivers = true;
    int meshRequests = 0;
    std::vector<int> imageRequests;

    bool loadColorImageAt(int frame, cv::Mat& out) override
    {
        imageRequests.push_back(frame);
        EXPECT_EQ(out.type(), CV_32FC3);
        EXPECT_TRUE(out.empty());
        if (delivers) {
            out = image;
        }
        return delivers;
    }
    std::shared_ptr<edges::detail::Mesh> edgeMesh() override
    {
        ++meshRequests;
        return mesh;
    }
};

// A client whose frames all have the given mask.
class MaskedClient : public executortest::RecordingClient {
public:
    cv::Mat_<float> mask;
    bool inverted = false;

    bool loadMaskAt(frame_t frame, cv::Mat_<float>& out, bool& outInverted) override
    {
        record("loadMaskAt", frame);
        if (mask.empty()) {
            return false;
        }
        out = mask;
        outInverted = inverted;
        return true;
    }
};

// A unit cube with flat grey sides on a mid-grey background, its edge mesh and its corners as pairs.
class GreyCube : public ::testing::Test {
protected:
    GreyCube() : scene(camera(), greyBox(), {truePose()})
    {
        truth = scene.model(0);
        scene.setBackground(cv::Mat_<cv::Vec3f>(HEIGHT, WIDTH, cv::Vec3f(0.5f, 0.5f, 0.5f)));
        provider.mesh = std::make_shared<edges::detail::Mesh>(edges::testing::cubeEdgeMesh(1.0f));
        provider.image = scene.render(0);
        for (glm::vec3 const& corner : provider.mesh->points) {
            pairs.push_back({scene.project(corner, 0), corner});
        }
        for (glm::vec3 const& centre : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1), glm::vec3(-1, 0, 0),
                                        glm::vec3(0, -1, 0), glm::vec3(0, 0, -1)}) {
            pairs.push_back({scene.project(centre, 0), centre});
        }
        // About 3 pixels off across the view and turned by 3° about the cube's centre.
        const glm::mat4 modelView = scene.camera().view * truth;
        const float depth = -modelView[3].z;
        start = glm::inverse(scene.camera().view) *
            glm::translate(glm::mat4(1.0f), glm::vec3(-3.0f * depth / 160.0f, 2.0f * depth / 160.0f, 0.0f)) *
            modelView * glm::rotate(glm::mat4(1.0f), glm::radians(3.0f), glm::normalize(glm::vec3(1.0f, -0.6f, 0.4f)));
    }

    static glm::mat4 cameraView()
    {
        return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -2.0f)), 0.15f, glm::vec3(0, 1, 0));
    }

    static glm::mat4 truePose()
    {
        return glm::inverse(cameraView()) *
            glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, -0.05f, -8.0f)), 0.6f,
                        glm::normalize(glm::vec3(0.4f, 1.0f, 0.2f)));
    }

    static clip::Camera camera()
    {
        return {WIDTH, HEIGHT, edges::testing::pixelProjection(160.0f, 80.0f, 60.0f), cameraView()};
    }

    static clip::TexturedObject greyBox()
    {
        clip::TexturedObject box = clip::TexturedObject::box(glm::vec3(2.0f), 4.0f, 1u);
        // +z, -z, +x, -x, +y, -y
        const float greys[] = {0.3f, 0.15f, 0.05f, 0.95f, 0.85f, 0.7f};
        for (std::size_t i = 0; i < box.quads.size(); ++i) {
            box.quads[i].texture = cv::Mat_<cv::Vec3f>(256, 256, cv::Vec3f(greys[i], greys[i], greys[i]));
        }
        return box;
    }

    float cornerError(glm::mat4 const& model) const
    {
        return clip::pointsError(scene, 0, model, provider.mesh->points).largest;
    }

    glm::mat4 refine(std::vector<cn::pnp::PointPair> const& pairsUsed, std::vector<bool> const& fixedDoF = {})
    {
        return doExperimentalPostprocessing(client, fixedDoF, provider, 0, pairsUsed, solving::LOSS_FUNCTIONS, start,
                                            scene.camera().view, scene.camera().projection);
    }

    clip::Scene scene;
    glm::mat4 truth{1.0f};
    FakeProvider provider;
    MaskedClient client;
    std::vector<cn::pnp::PointPair> pairs;
    glm::mat4 start{1.0f};
};

TEST_F(GreyCube, PoseIsKeptWithoutAskingWhenFewPairsOrAFixedDegreeOfFreedom)
{
    ASSERT_EQ(pairs.size(), 14u);
    EXPECT_EQ(refine({pairs.begin(), pairs.begin() + 9}), start);
    EXPECT_EQ(refine(pairs, {false, false, false, false, false, true}), start);
    EXPECT_EQ(provider.meshRequests, 0);
    EXPECT_TRUE(provider.imageRequests.empty());
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(GreyCube, PoseIsKeptWithoutMeshOrImage)
{
    const auto mesh = provider.mesh;
    provider.mesh = nullptr;
    EXPECT_EQ(refine(pairs), start);
    EXPECT_EQ(provider.meshRequests, 1);
    EXPECT_TRUE(provider.imageRequests.empty());

    provider.mesh = mesh;
    provider.delivers = false;
    EXPECT_EQ(refine(pairs), start);
    provider.delivers = true;
    provider.image = cv::Mat();
    EXPECT_EQ(refine(pairs), start);
    EXPECT_EQ(provider.imageRequests, (std::vector<int>{0, 0}));
    EXPECT_TRUE(client.calls.empty());
}

TEST_F(GreyCube, CandidatesMustKeepTheFeatureErrorWithinThreePixels)
{
    // Plain mean errors: the pairs sit at the truth, so a shift across the view by s pixels costs s.
    const glm::mat4 camera = scene.camera().projection * scene.camera().view;
    const FeatureErrorTest test(cn::pnp::WeightedAvgErrorCalculator(camera, pairs, nullptr), truth);
    const auto shifted = [&](float pixels) {
        const glm::mat4 modelView = scene.camera().view * truth;
        const float depth = -modelView[3].z;
        return glm::inverse(scene.camera().view) *
            glm::translate(glm::mat4(1.0f), glm::vec3(pixels * depth / 160.0f, 0.0f, 0.0f)) * modelView;
    };
    EXPECT_TRUE(test.isAcceptable(truth));
    EXPECT_TRUE(test.isAcceptable(shifted(2.9f)));
    EXPECT_FALSE(test.isAcceptable(shifted(3.1f)));
    EXPECT_FALSE(test.isAcceptable(shifted(-3.1f)));

    // Measured from the start pose's own error: one 2 pixels off may go to the truth or 4.9 pixels off.
    const FeatureErrorTest fromOff(cn::pnp::WeightedAvgErrorCalculator(camera, pairs, nullptr), shifted(2.0f));
    EXPECT_TRUE(fromOff.isAcceptable(truth));
    EXPECT_TRUE(fromOff.isAcceptable(shifted(4.9f)));
    EXPECT_FALSE(fromOff.isAcceptable(shifted(5.1f)));
}

TEST_F(GreyCube, RefinementMovesTheSolvedPoseOntoTheEdges)
{
    const float before = cornerError(start);
    ASSERT_GT(before, 3.0f);
    const glm::mat4 refined = refine(pairs);
    EXPECT_LT(cornerError(refined), 1.0f) << "from " << before;
    EXPECT_EQ(client.calls, (std::vector<std::string>{"loadMaskAt 0"}));
}

TEST_F(GreyCube, MaskedPixelsAreNotSampled)
{
    // Every pixel masked (non-zero, or zero with the inversion flag): no edge is seen and the pose stays.
    client.mask = cv::Mat_<float>(HEIGHT, WIDTH, 1.0f);
    EXPECT_LT(testsupport::maxAbsDifference(refine(pairs), start), 1e-5);
    client.mask = cv::Mat_<float>(HEIGHT, WIDTH, 0.0f);
    client.inverted = true;
    EXPECT_LT(testsupport::maxAbsDifference(refine(pairs), start), 1e-5);
    // Zero without the flag masks nothing.
    client.inverted = false;
    EXPECT_LT(cornerError(refine(pairs)), 1.0f);
}

} // namespace
} // namespace tracking::experimental
