// One tracking run of a geometry (rigid, rigged or a parametric face) from a frame whose pose is known
// toward an end frame. Everything per frame is asked from the client and every result given to it;
// the run's machinery is built per call and dropped at its end.
#pragma once

#include <memory>
#include <vector>

#include "mw/model/PatchModel.h"
#include "mw/solver/SolverFaceModelI.h"
#include "ot/tracking/ExecutorClient.h"
#include "ot/tracking/SmoothingCoeffs.h"
#include "tracking/ImageProviderI.h"
#include "tracking/experimental/ExperimentalDataProvider.h"
#include "tracking/features/Storage.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/SceneHolder.h"
#include "wn/math/AABBox.h"
#include "wn/precalc/Loader.h"

namespace ot::tracking {

struct ExecutionResult {
    bool finished = false; // every frame between the two ends was tracked
    // The features of every frame, when asked for.
    std::shared_ptr<::tracking::features::OneViewStorage> features;
};

class Executor {
public:
    // The scene holder (null without bones), the analysis loader, the image provider and the
    // experimental provider (may be null) are not owned. Exactly one of loader and image provider is
    // given (std::invalid_argument otherwise).
    Executor(wn::math::AABBoxI imageBox, wn::geo::FaceIdSet ignoredFaces, bool estimateFocalLength,
             bool backFaceCulling, SmoothingCoeffs smoothing, std::vector<bool> fixedDoF,
             wn::geo::SceneHolder const* sceneHolder, std::shared_ptr<mw::solver::SolverFaceModelI> faceModel,
             wn::precalc::Loader* analysisLoader, ::tracking::ImageProviderI* imageProvider, bool patchModelEnabled,
             mw::model::PatchModelSolverParameters patchParameters,
             ::tracking::ExperimentalDataProvider* experimentalData = nullptr);

    // Tracks the frames strictly between `from` and `to`, handing each to the client as it is solved.
    // targetIsKeyframe: the client knows the pose at `to` too. keepAllFeatures: hand back a storage of
    // every frame's features. finished is false when the client asked to stop. std::invalid_argument
    // for from = to; the run's exceptions (tracking::ExecutionException and its not-enough-features
    // case among them) pass through.
    ExecutionResult doTracking(int from, int to, ExecutorClient& client, bool targetIsKeyframe,
                               bool keepAllFeatures) const;

private:
    wn::math::AABBoxI imageBox;
    wn::geo::FaceIdSet ignoredFaces;
    bool estimateFocalLength;
    bool backFaceCulling;
    std::vector<bool> fixedDoF;
    wn::geo::SceneHolder const* sceneHolder;
    std::shared_ptr<mw::solver::SolverFaceModelI> faceModel;
    wn::precalc::Loader* analysisLoader;
    ::tracking::ImageProviderI* imageProvider;
    SmoothingCoeffs smoothing;
    bool patchModelEnabled;
    mw::model::PatchModelSolverParameters patchParameters;
    ::tracking::ExperimentalDataProvider* experimentalData;
};

} // namespace ot::tracking
