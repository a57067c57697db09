// What the tracker engine reads from and writes to a product tracker: camera, geometry, masks and
// frames, keyframes and their poses, the settings of a run, warnings, and the results of a run.
// A product tracker builds one over itself for each track or refine call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <opencv2/core/mat.hpp>

#include "cn/scene/Mvp.h"
#include "mw/model/FaceModelArgs.h"
#include "mw/model/PatchModel.h"
#include "mw/solver/SolverFaceModelI.h"
#include "ot/tracking/SmoothingCoeffs.h"
#include "solvers/Helper.h"
#include "tracking/ImageProviderI.h"
#include "tracking/experimental/ExperimentalDataProvider.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SceneHolder.h"
#include "wn/math/AABBox.h"

namespace wn::tracker {

class ProviderI {
public:
    virtual ~ProviderI() = default;

    virtual glm::mat4 projection(int frame) const = 0;
    // An estimated focal length of a tracked frame, in pixels.
    virtual void setFocalLength(int frame, float focalLength) = 0;
    virtual glm::mat4 view(int frame) const = 0;
    virtual glm::mat4 model(int frame) const = 0;
    // The model matrix, then the bone transforms of a rigged scene; never empty.
    virtual std::vector<glm::mat4> transforms(int frame) const = 0;
    virtual void setTransforms(int frame, std::vector<glm::mat4> const& transforms) = 0;
    virtual mw::model::FaceModelArgs expression(int frame) const = 0;
    // Called only when faceTracking() is true. The engine asks requireStorableExpression first, for every
    // frame it writes, before it writes any of them.
    virtual void setExpression(int frame, mw::model::FaceModelArgs const& args) = 0;
    // Throws tracking::ExecutionException naming the frame for an expression the tracker would not keep.
    // Called only when faceTracking() is true.
    virtual void requireStorableExpression(int frame, mw::model::FaceModelArgs const& args) const = 0;
    virtual std::vector<solvers::Helper> loadHelpers(int previousFrame, int frame) const = 0;
    // The geometry posed at the frame; valid while the provider lives.
    virtual geo::Geo const& transformedGeo(int frame) const = 0;
    // The rigged scene whose bones are tracked; null without bones.
    virtual geo::SceneHolder const* sceneHolder() const = 0;
    // Ascending, without repeats.
    virtual std::vector<int> keyframes() const = 0;
    virtual bool isKeyAt(int frame) const = 0;
    // The analysis file to track from; empty: track from the frames.
    virtual std::optional<boost::filesystem::path> const& analysisFilename() const = 0;
    virtual cn::scene::Mvp mvp(int frame) const = 0;
    // False when the frame has no mask; otherwise the mask (non-zero: usable) and its inversion flag.
    virtual bool load2dMask(int frame, cv::Mat_<float>& mask, bool& inverted) = 0;
    // True for a face-model tracker: face-model arguments are tracked, merged and written.
    virtual bool faceTracking() const = 0;
    virtual std::shared_ptr<mw::solver::SolverFaceModelI> faceModel() const = 0;
    virtual void addWarning(std::string const& key, std::string const& text, unsigned long timeoutSeconds,
                            bool held) = 0;
    virtual ::tracking::ExperimentalDataProvider* experimentalProvider() const = 0;
    // The frames' image box, {0, 0, width, height}.
    virtual math::AABBoxI getImageFormat() const = 0;
    // The frames; not empty when analysisFilename() is.
    virtual std::shared_ptr<::tracking::ImageProviderI> imageProvider() const = 0;
    virtual geo::FaceIdSet const& ignorableFaces() const = 0;
    virtual bool doFocalLengthEstimation() const = 0;
    virtual bool doBackFaceCulling() const = 0;
    virtual ot::tracking::SmoothingCoeffs const& smoothingCoeffs() const = 0;
    virtual std::vector<bool> fixedDoF() const = 0;
    virtual bool isPatchModelEnabled() const = 0;
    virtual mw::model::PatchModelSolverParameters patchModelSolverParams() const = 0;
};

} // namespace wn::tracker
