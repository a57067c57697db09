// The rigid tracker as the tracker engine sees it, for one track or refine call: one model matrix per
// frame, no bones, no face model.
#pragma once

#include <memory>
#include <optional>

#include "wn/detail/SolidWatchImpl.h"
#include "wn/tracker/ProviderI.h"

namespace wn::detail {

class SolidWatchProvider : public wn::tracker::ProviderI {
public:
    // The tracker must outlive the provider.
    SolidWatchProvider(SolidWatchImpl& tracker, std::optional<boost::filesystem::path> analysisFile,
                       std::shared_ptr<::tracking::ImageProviderI> imageProvider);

    glm::mat4 projection(int frame) const override;
    void setFocalLength(int frame, float focalLength) override;
    glm::mat4 view(int frame) const override;
    glm::mat4 model(int frame) const override;
    std::vector<glm::mat4> transforms(int frame) const override;
    // Stores the model matrix, element 0.
    void setTransforms(int frame, std::vector<glm::mat4> const& transforms) override;
    mw::model::FaceModelArgs expression(int frame) const override;
    // NotImplementedException: the rigid tracker has no face model.
    void setExpression(int frame, mw::model::FaceModelArgs const& args) override;
    void requireStorableExpression(int frame, mw::model::FaceModelArgs const& args) const override;
    std::vector<solvers::Helper> loadHelpers(int previousFrame, int frame) const override;
    geo::Geo const& transformedGeo(int frame) const override;
    geo::SceneHolder const* sceneHolder() const override { return nullptr; }
    std::vector<int> keyframes() const override;
    bool isKeyAt(int frame) const override;
    std::optional<boost::filesystem::path> const& analysisFilename() const override { return analysisFile; }
    cn::scene::Mvp mvp(int frame) const override;
    // The host's 8-bit mask as floats of the same values.
    bool load2dMask(int frame, cv::Mat_<float>& mask, bool& inverted) override;
    bool faceTracking() const override { return false; }
    std::shared_ptr<mw::solver::SolverFaceModelI> faceModel() const override { return nullptr; }
    void addWarning(std::string const& key, std::string const& text, unsigned long timeoutSeconds, bool held) override;
    ::tracking::ExperimentalDataProvider* experimentalProvider() const override { return nullptr; }
    math::AABBoxI getImageFormat() const override;
    std::shared_ptr<::tracking::ImageProviderI> imageProvider() const override { return images; }
    // Empty while the surface mask is ignored.
    geo::FaceIdSet const& ignorableFaces() const override;
    bool doFocalLengthEstimation() const override;
    bool doBackFaceCulling() const override;
    ot::tracking::SmoothingCoeffs const& smoothingCoeffs() const override;
    std::vector<bool> fixedDoF() const override;
    bool isPatchModelEnabled() const override { return false; }
    mw::model::PatchModelSolverParameters patchModelSolverParams() const override { return {0, 0, 0, 0, 0}; }

private:
    SolidWatchImpl& tracker;
    std::optional<boost::filesystem::path> analysisFile;
    std::shared_ptr<::tracking::ImageProviderI> images;
};

} // namespace wn::detail
