// The pin solver: picks the cheapest pose solver that the pins and the fixed flags allow.
#include "cn/pnp/RigidStudmarkSolver.h"

#include <algorithm>

#include "cn/pnp/MultiviewPnP.h"
#include "cn/pnp/SingleViewSolvers.h"
#include "wn/Exceptions.h"

namespace cn::pnp {

// Keeps a copy of mvp and takes fixedDoF by move; fixedDoF_ becomes the fixed-parameter mask for
// solvePnP. Empty or all-false flags count as fully free.
RigidStudmarkSolver::RigidStudmarkSolver(const scene::Mvp& mvp, std::vector<bool> fixedDoF)
    : mvp_(mvp), fixedDoF_(std::move(fixedDoF))
{}

glm::mat4 RigidStudmarkSolver::findTransformation(const std::vector<View>& views, std::size_t currentView) const
{
    WN_CHECK_ARGUMENT(currentView < views.size());
    const View& current = views[currentView];
    // The current view may hold more image points than object points; currentCount counts only its
    // object points.
    WN_CHECK_ARGUMENT(current.imagePoints.size() >= current.objectPoints.size());
    // pinCount adds up the image points of every view, so it counts pins outside the current view
    // too.
    std::size_t pinCount = 0;
    for (const View& view : views)
        pinCount += view.imagePoints.size();
    const std::size_t currentCount = current.objectPoints.size();
    const bool allFree = std::none_of(fixedDoF_.begin(), fixedDoF_.end(), [](bool fixed) { return fixed; });
    const Losses plainLeastSquares{nullptr};

    // With no object points in the current view, the model comes back unchanged even if other
    // views hold pins.
    if (currentCount == 0)
        return mvp_.model;
    // The closed-form solvers run only when nothing is fixed and every counted pin is usable in
    // the current view. For example, two pins in the current view give solveP2P. One pin here and
    // one in another view gives currentCount 1 and pinCount 2, which falls through to the
    // translation-only branch below.
    if (currentCount == pinCount && allFree && pinCount == 2) {
        return solveP2P({current.imagePoints[0], current.objectPoints[0]},
                        {current.imagePoints[1], current.objectPoints[1]}, mvp_);
    }
    if (currentCount == pinCount && allFree && pinCount == 1) {
        return solveP1P({current.imagePoints[0], current.objectPoints[0]}, mvp_);
    }
    if (pinCount == 2 && allFree) {
        // Pins in different views: hold the rotation, solve the translation.
        const std::vector<bool> translationOnly{true, true, true, false, false, false};
        return solvePnP(views, currentView, mvp_.model, translationOnly, plainLeastSquares, SmoothingConfig{});
    }
    // Every other case, such as three or more pins or any fixed flag, goes to the iterative solver
    // with the caller's flags and plain least squares.
    return solvePnP(views, currentView, mvp_.model, fixedDoF_, plainLeastSquares, SmoothingConfig{});
}

glm::mat4 RigidStudmarkSolver::findTransformation(const std::vector<glm::vec2>& imagePoints,
                                                  const std::vector<glm::vec3>& objectPoints) const
{
    // Wraps the vectors in one view that uses mvp_'s view and projection.
    return findTransformation(singleView(imagePoints, objectPoints), 0);
}

std::pair<glm::mat4, double>
RigidStudmarkSolver::findTransformationAndFocalLength(const std::vector<glm::vec2>& imagePoints,
                                                      const std::vector<glm::vec3>& objectPoints) const
{
    // Returns the solved model matrix together with the focal length found by the search.
    return solvePnPWithFocalLengthDirectSearch(singleView(imagePoints, objectPoints), 0, mvp_, fixedDoF_);
}

std::vector<View> RigidStudmarkSolver::singleView(const std::vector<glm::vec2>& imagePoints,
                                                  const std::vector<glm::vec3>& objectPoints) const
{
    // Unlike the multi-view check, the counts must match exactly here.
    WN_CHECK_ARGUMENT(imagePoints.size() == objectPoints.size());
    View view;
    view.view = mvp_.view;
    view.projection = mvp_.projection;
    view.objectPoints = objectPoints;
    view.imagePoints = imagePoints;
    return {std::move(view)};
}

} // namespace cn::pnp
