// The tracking executor: builds a run's machinery and hands it to the per-frame pipeline.
#include "ot/tracking/Executor.h"

#include <stdexcept>
#include <utility>

#include "tracking/config/Config.h"
#include "tracking/pipeline/GeoProcessor.h"
#include "tracking/pipeline/Pipeline.h"
#include "tracking/solving/SolutionCalculators.h"
#include "tracking/solving/SolverChoice.h"

namespace ot::tracking {

Executor::Executor(wn::math::AABBoxI imageBox, wn::geo::FaceIdSet ignoredFaces, bool estimateFocalLength,
                   bool backFaceCulling, SmoothingCoeffs smoothing, std::vector<bool> fixedDoF,
                   wn::geo::SceneHolder const* sceneHolder, std::shared_ptr<mw::solver::SolverFaceModelI> faceModel,
                   wn::precalc::Loader* analysisLoader, ::tracking::ImageProviderI* imageProvider,
                   bool patchModelEnabled, mw::model::PatchModelSolverParameters patchParameters,
                   ::tracking::ExperimentalDataProvider* experimentalData)
    : imageBox(imageBox), ignoredFaces(std::move(ignoredFaces)), estimateFocalLength(estimateFocalLength),
      backFaceCulling(backFaceCulling), fixedDoF(std::move(fixedDoF)), sceneHolder(sceneHolder),
      faceModel(std::move(faceModel)), analysisLoader(analysisLoader), imageProvider(imageProvider),
      smoothing(smoothing), patchModelEnabled(patchModelEnabled), patchParameters(patchParameters),
      experimentalData(experimentalData)
{
    // The check throws when both the analysis loader and the image provider are given, and when
    // neither is.
    if ((analysisLoader == nullptr) == (imageProvider == nullptr)) {
        throw std::invalid_argument("Executor: exactly one of an analysis file and an image provider is needed");
    }
}

ExecutionResult Executor::doTracking(int from, int to, ExecutorClient& client, bool targetIsKeyframe,
                                     bool keepAllFeatures) const
{
    // A run needs two distinct frames, which also gives dir below a definite sign.
    if (from == to) {
        throw std::invalid_argument("Executor::doTracking: the run must go from one frame to another");
    }
    const int dir = from < to ? 1 : -1;
    // Adjacent frames have nothing between them. For example, from = 5 and to = 6 returns finished
    // with no storage, before any machinery is built.
    if (from + dir == to) {
        return {true, nullptr};
    }
    const ::tracking::detail::FrameRange range{from, to};
    // The solver type chooses the corner tracker and also sets the outline rule below.
    const ::tracking::solving::SolverType type =
        ::tracking::solving::determineSolverType(faceModel, sceneHolder, estimateFocalLength);
    const auto cornerTracker = ::tracking::config::createCornerTracker(client, analysisLoader, imageProvider, imageBox,
                                                                       range, type, targetIsKeyframe);
    // A single view, index 0, wraps the run's feature storage.
    const auto storage = std::make_shared<::tracking::features::OneViewStorage>(
        ::tracking::config::createFeatureStorage(1, range, keepAllFeatures), 0);
    // Smoothing coefficients are converted to penalties before they reach the solution calculator.
    const SmoothingCoeffs penalties = ::tracking::solving::smoothingToPenalty(smoothing);
    const ::tracking::pipeline::SolutionCalculator calculator = ::tracking::solving::createSolutionCalculator(
        client, imageBox, range, estimateFocalLength, penalties, fixedDoF, sceneHolder, faceModel, experimentalData,
        patchModelEnabled, patchParameters);
    const auto geoProcessor =
        std::make_shared<::tracking::pipeline::GeoProcessor>(imageBox, ignoredFaces, backFaceCulling);
    ::tracking::features::FeatureSettings settings = ::tracking::config::createFeatureSettings(imageBox);
    // Detection keeps clear of the outline only for the PNP solver.
    settings.detectionClearOfTheOutline = type == ::tracking::solving::SolverType::PNP;

    const bool finished = ::tracking::pipeline::doTracking(range, client, cornerTracker, storage, geoProcessor,
                                                           calculator, targetIsKeyframe, settings);
    // The storage is handed back only when all features are kept; otherwise the result carries a
    // null pointer.
    return {finished, keepAllFeatures ? storage : nullptr};
}

} // namespace ot::tracking
