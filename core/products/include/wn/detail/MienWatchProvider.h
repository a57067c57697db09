// The face tracker as the tracker engine sees it, for one track or refine call: one model matrix and
// one expression per frame, and the face model as a snapshot for the tracking pipeline.
#pragma once

#include "wn/detail/MienWatchImpl.h"
#include "wn/tracker/ProviderI.h"

#include <memory>
#include <optional>

namespace wn::detail {

class MienWatchProvider : public wn::tracker::ProviderI {
public:
    // The tracker must outlive the provider.
    MienWatchProvider(MienWatchImpl& tracker, std::optional<boost::filesystem::path> analysisFilename,
                      std::shared_ptr<::tracking::ImageProviderI> imageProvider);

    glm::mat4 projection(int frame) const override { return m_tracker.projectionMat(frame); }
    // Stored without mode or keyframe test.
    void setFocalLength(int frame, float focalLength) override;
    glm::mat4 view(int frame) const override { return m_tracker.viewMat(frame); }
    glm::mat4 model(int frame) const override { return m_tracker.modelMat(frame); }
    std::vector<glm::mat4> transforms(int frame) const override { return {m_tracker.modelMat(frame)}; }
    // Stores element 0 as the model matrix, keyframe or not.
    void setTransforms(int frame, std::vector<glm::mat4> const& transforms) override;
    mw::model::FaceModelArgs expression(int frame) const override { return m_tracker.expression(frame); }
    void setExpression(int frame, mw::model::FaceModelArgs const& args) override;
    // Within the limits a state text holds (face_ranges::TRACKED_ARGUMENTS).
    void requireStorableExpression(int frame, mw::model::FaceModelArgs const& args) const override;
    std::vector<solvers::Helper> loadHelpers(int previousFrame, int frame) const override;
    geo::Geo const& transformedGeo(int frame) const override { return m_tracker.appliedArgsModelGeoAt(frame); }
    geo::SceneHolder const* sceneHolder() const override { return nullptr; }
    std::vector<int> keyframes() const override { return m_tracker.keyframes(); }
    bool isKeyAt(int frame) const override { return m_tracker.isKeyAt(frame); }
    std::optional<boost::filesystem::path> const& analysisFilename() const override { return m_analysisFilename; }
    cn::scene::Mvp mvp(int frame) const override { return m_tracker.mvpAt(frame); }
    bool load2dMask(int frame, cv::Mat_<float>& mask, bool& inverted) override;
    bool faceTracking() const override { return true; }
    // A new snapshot of the face model and the tracker's locks and rigidities.
    std::shared_ptr<mw::solver::SolverFaceModelI> faceModel() const override;
    void addWarning(std::string const& key, std::string const& text, unsigned long timeoutSeconds, bool held) override;
    ::tracking::ExperimentalDataProvider* experimentalProvider() const override { return nullptr; }
    math::AABBoxI getImageFormat() const override;
    std::shared_ptr<::tracking::ImageProviderI> imageProvider() const override { return m_imageProvider; }
    // Empty while the surface mask is ignored.
    geo::FaceIdSet const& ignorableFaces() const override;
    bool doFocalLengthEstimation() const override { return m_tracker.trackFocalLength(); }
    bool doBackFaceCulling() const override { return m_tracker.backFaceCulling(); }
    ot::tracking::SmoothingCoeffs const& smoothingCoeffs() const override { return m_tracker.smoothingCoeffs(); }
    std::vector<bool> fixedDoF() const override { return m_tracker.fixedDofs(); }
    bool isPatchModelEnabled() const override { return m_tracker.usePatchModel(); }
    mw::model::PatchModelSolverParameters patchModelSolverParams() const override
    {
        return m_tracker.patchModelSolverParams();
    }

private:
    MienWatchImpl& m_tracker;
    std::optional<boost::filesystem::path> m_analysisFilename;
    std::shared_ptr<::tracking::ImageProviderI> m_imageProvider;
};

} // namespace wn::detail
