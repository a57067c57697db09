// A tracker provider of plain values for client and driver tests: per-frame transforms, focal lengths
// and face-model arguments in maps, an optional rigged scene and face model, and a record of writes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wn/tracker/ProviderI.h"

namespace enginetest {

// Provider fake. Getters answer from the public fields below, setters write into the maps, and a
// few answers are fixed: identity view, back-face culling on, no degree of freedom fixed, no patch
// model, and a 640 x 360 image format.
class FakeProvider : public wn::tracker::ProviderI {
public:
    // A frame without its own projection falls back to `proj`.
    glm::mat4 projection(int frame) const override { return projections.count(frame) ? projections.at(frame) : proj; }
    void setFocalLength(int frame, float focalLength) override { focalLengths[frame] = focalLength; }
    glm::mat4 view(int) const override { return glm::mat4(1.0f); }
    // The model matrix is entry 0 of the frame's transforms: the root, followed by the bone
    // transforms.
    glm::mat4 model(int frame) const override { return transforms(frame).at(0); }
    std::vector<glm::mat4> transforms(int frame) const override
    {
        // With no stored pose a frame gets bones + 1 identity matrices. For example, bones = 1
        // gives two: the root and one bone.
        return poses.count(frame) ? poses.at(frame) : std::vector<glm::mat4>(bones + 1, glm::mat4(1.0f));
    }
    void setTransforms(int frame, std::vector<glm::mat4> const& value) override
    {
        poses[frame] = value;
        // `written` keeps every frame passed to setTransforms in call order, repeats included.
        // Tests compare it to see exactly what a track wrote.
        written.push_back(frame);
    }
    mw::model::FaceModelArgs expression(int frame) const override
    {
        return expressions.count(frame) ? expressions.at(frame) : mw::model::FaceModelArgs();
    }
    void setExpression(int frame, mw::model::FaceModelArgs const& args) override { expressions[frame] = args; }
    void requireStorableExpression(int, mw::model::FaceModelArgs const&) const override {}
    std::vector<solvers::Helper> loadHelpers(int, int) const override { return {}; }
    wn::geo::Geo const& transformedGeo(int) const override { return geometry; }
    wn::geo::SceneHolder const* sceneHolder() const override { return scene.get(); }
    std::vector<int> keyframes() const override { return keys; }
    // Linear search of `keys`; duplicates in `keys` make no difference to the answer.
    bool isKeyAt(int frame) const override { return std::count(keys.begin(), keys.end(), frame) != 0; }
    std::optional<boost::filesystem::path> const& analysisFilename() const override { return analysis; }
    cn::scene::Mvp mvp(int) const override { return {}; }
    bool load2dMask(int, cv::Mat_<float>&, bool&) override { return false; }
    // Face tracking is on exactly when a face model has been set.
    bool faceTracking() const override { return face != nullptr; }
    std::shared_ptr<mw::solver::SolverFaceModelI> faceModel() const override { return face; }
    // Only the warning key is kept. The message and the remaining arguments are dropped.
    void addWarning(std::string const& key, std::string const&, unsigned long, bool) override
    {
        warnings.push_back(key);
    }
    ::tracking::ExperimentalDataProvider* experimentalProvider() const override { return nullptr; }
    wn::math::AABBoxI getImageFormat() const override { return {0, 0, 640, 360}; }
    std::shared_ptr<::tracking::ImageProviderI> imageProvider() const override { return images; }
    wn::geo::FaceIdSet const& ignorableFaces() const override { return ignored; }
    bool doFocalLengthEstimation() const override { return estimateFocalLength; }
    bool doBackFaceCulling() const override { return true; }
    ot::tracking::SmoothingCoeffs const& smoothingCoeffs() const override { return smoothing; }
    std::vector<bool> fixedDoF() const override { return std::vector<bool>(6, false); }
    bool isPatchModelEnabled() const override { return false; }
    mw::model::PatchModelSolverParameters patchModelSolverParams() const override { return {}; }

    // The number of bone transforms after the root in a frame's default pose.
    std::size_t bones = 0;
    glm::mat4 proj{1.0f};
    std::map<int, glm::mat4> projections;
    std::map<int, std::vector<glm::mat4>> poses;
    std::map<int, float> focalLengths;
    std::map<int, mw::model::FaceModelArgs> expressions;
    std::vector<int> written;
    std::vector<std::string> warnings;
    wn::geo::Geo geometry;
    // Null unless a test supplies a rigged scene; sceneHolder() then answers null.
    std::unique_ptr<wn::geo::SceneHolder> scene;
    std::vector<int> keys;
    std::optional<boost::filesystem::path> analysis;
    std::shared_ptr<mw::solver::SolverFaceModelI> face;
    std::shared_ptr<::tracking::ImageProviderI> images;
    wn::geo::FaceIdSet ignored;
    bool estimateFocalLength = false;
    ot::tracking::SmoothingCoeffs smoothing;
};

} // namespace enginetest
