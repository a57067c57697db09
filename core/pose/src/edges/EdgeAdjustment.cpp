// Edge-based pose refinement: crops the image to the model's neighbourhood, chooses the calculator
// and the search budget, and runs the two-stage search.
#include "edges/EdgeAdjustment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "edges/EdgeAdjustmentImpl.h"
#include "edges/detail/IntegralCalculators.h"

namespace edges {

namespace detail {

namespace {

// The pixel box of the projected points: truncated coordinates, the upper bounds exclusive.
struct PixelBox {
    // The box starts inverted, so the first finite point sets all four bounds. A box with no such
    // point keeps maxX below minX.
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    bool finite = true;
};

PixelBox projectedBox(std::vector<glm::vec3> const& points, glm::mat4 const& projectionViewModel)
{
    PixelBox box;
    for (glm::vec3 const& p : points) {
        // Dividing by w gives pixel coordinates. A point with w = 0 yields an infinite or NaN
        // coordinate and marks the box non-finite.
        const glm::vec4 v = projectionViewModel * glm::vec4(p, 1.0f);
        const double x = std::trunc(double(v.x / v.w));
        const double y = std::trunc(double(v.y / v.w));
        if (!std::isfinite(x) || !std::isfinite(y)) {
            box.finite = false;
            continue;
        }
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        // Truncating and adding one makes the upper bounds exclusive: x = 10.7 gives minX 10 and
        // maxX 11.
        box.maxX = std::max(box.maxX, x + 1.0);
        box.maxY = std::max(box.maxY, y + 1.0);
    }
    return box;
}

// Whether the box lies within two image sizes of the image (an empty or non-finite box does not).
bool isNearImage(PixelBox const& box, int cols, int rows)
{
    // For example, 640 columns allow x from -1280 to 1920. A box with no finite point fails the
    // last two tests because it stays inverted.
    return box.finite && box.minX >= -2.0 * cols && box.maxX <= 3.0 * cols && box.minY >= -2.0 * rows &&
        box.maxY <= 3.0 * rows && box.maxX >= box.minX && box.maxY >= box.minY;
}

// The box grown by a third of its width plus height, clipped to the image. Beside the image the
// region has no width or height.
cv::Rect cropRegion(PixelBox const& box, int cols, int rows)
{
    const int minX = int(box.minX);
    const int minY = int(box.minY);
    const int maxX = int(box.maxX);
    const int maxY = int(box.maxY);
    // For example, a 90 by 60 box gets margin (90 + 60) / 3 = 50, so it grows by 50 pixels on each
    // side before clipping.
    const int margin = ((maxX - minX) + (maxY - minY)) / 3;
    const int x0 = std::max(0, minX - margin);
    const int y0 = std::max(0, minY - margin);
    // One extra pixel past the exclusive upper bound. Clipping to cols and rows keeps the
    // rectangle within the image.
    const int x1 = std::min(cols, maxX + margin + 1);
    const int y1 = std::min(rows, maxY + margin + 1);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

double calcTranslationLimitSize(std::vector<glm::vec3> const& points)
{
    if (points.empty()) {
        return 0.0;
    }
    glm::vec3 lo = points.front();
    glm::vec3 hi = points.front();
    for (glm::vec3 const& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const float extents = (hi.x - lo.x) + (hi.y - lo.y) + (hi.z - lo.z);
    // A tenth of the mean extent over the three axes. For example, extents 3, 2 and 1 give 6 / 3 /
    // 10 = 0.2.
    return double(extents) / 3.0 / 10.0;
}

SearchRanges defaultSearchRanges(double r)
{
    // pi / 6, r and 2r, in the order of SearchRanges' fields.
    return {std::numbers::pi / 6.0, r, 2.0 * r};
}

double budgetScale(std::size_t pointCount, std::size_t faceCount)
{
    // For example, 5000 points and 5000 faces give 2.5. An empty mesh divides by zero into
    // infinity, which searchBudget clamps to its upper limits.
    return 25000.0 / double(pointCount + faceCount);
}

double budgetScale(std::size_t pointCount, std::size_t faceCount, std::size_t edgePointCount)
{
    // The +1 keeps an empty edge-point list from dividing by zero, and the smaller of the two
    // scales wins.
    return std::min(budgetScale(pointCount, faceCount), 3000.0 / double(edgePointCount + 1));
}

SearchBudget searchBudget(double scale)
{
    // Each count is its base times the scale, clamped to its range. For example, scale 2.5 gives
    // 250, 100 and 50.
    return {std::uint64_t(std::clamp(100.0 * scale, 100.0, 2000.0)),
            std::uint64_t(std::clamp(40.0 * scale, 40.0, 1000.0)),
            std::uint64_t(std::clamp(20.0 * scale, 20.0, 200.0))};
}

KeyFrameScores keyFrameScores(std::vector<KeyFrameData> const& keyFrames)
{
    std::vector<double> scores;
    scores.reserve(keyFrames.size());
    for (KeyFrameData const& keyFrame : keyFrames) {
        scores.push_back(keyFrame.score);
    }
    // Scores come from caches; one that is not a number sorts last instead of breaking the order.
    std::sort(scores.begin(), scores.end(), [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    // Takes the element at size / 2 as the median, plus the largest; if any score is NaN, the
    // largest is NaN. Only reached with a non-empty list, since edjustModel handles the
    // no-key-frame case first.
    return {scores[scores.size() / 2], scores.back()};
}

} // namespace detail

glm::mat4 edjustModel(detail::Mesh const& mesh, cn::scene::Mvp const& mvp, cv::Mat const& image, cv::Mat const& mask,
                      std::vector<KeyFrameData> const& keyFrames, wn::utils::ProgressCallback const& progress,
                      PositionTest const* positionTest, double minSeconds, double maxSeconds)
{
    const detail::PixelBox box = detail::projectedBox(mesh.points, mvp.projection * mvp.view * mvp.model);
    if (!detail::isNearImage(box, image.cols, image.rows)) {
        // A model whose projection lies far from the image is returned unchanged.
        return mvp.model;
    }
    const cv::Rect region = detail::cropRegion(box, image.cols, image.rows);
    const cv::Mat croppedImage = image(region);
    // An empty mask stays empty instead of being cropped.
    const cv::Mat croppedMask = mask.empty() ? mask : mask(region);
    // The translation acts before the division by w, so it shifts pixel coordinates into the crop
    // exactly. For example, pixel (300, 200) with the region at (250, 150) lands at (50, 50).
    const glm::mat4 cropProjection =
        glm::translate(glm::mat4(1.0f), glm::vec3(-float(region.x), -float(region.y), 0.0f)) * mvp.projection;

    detail::TimeBasedCriterion minTime(minSeconds);
    detail::TimeBasedCriterion maxTime(maxSeconds);
    constexpr double samplesPerPixel = 0.2;

    // Without key frames only the mesh drives the score. The search stops once both the iteration
    // rule and the minimum time hold, or at the maximum time.
    if (keyFrames.empty()) {
        detail::MeshBasedIntegralCalculator calculator(mesh, croppedMask, samplesPerPixel);
        const detail::SearchBudget budget =
            detail::searchBudget(detail::budgetScale(mesh.points.size(), mesh.faces.size()));
        detail::IterBasedCriterion iterations(budget.minIterations, budget.maxStall);
        detail::ConjunctionOfCriteria settled(&iterations, &minTime);
        // The criteria receive addresses of these locals, which stay alive until edjustModelImpl
        // returns.
        detail::DisjunctionOfCriteria criterion(&settled, &maxTime);
        return edjustModelImpl(calculator, criterion, budget.hops, mvp.model, mvp.view, cropProjection, mesh,
                               croppedImage, progress, positionTest);
    }

    // The budget also shrinks as the number of merged edge points grows.
    std::vector<EdgePoint> edgePoints = detail::mergeEdgePointLists(keyFrames);
    const detail::SearchBudget budget =
        detail::searchBudget(detail::budgetScale(mesh.points.size(), mesh.faces.size(), edgePoints.size()));
    detail::SumOfIntegrals calculator(mesh, croppedMask, samplesPerPixel, std::move(edgePoints));
    const detail::KeyFrameScores scores = detail::keyFrameScores(keyFrames);
    detail::IterBasedCriterion iterations(budget.minIterations, budget.maxStall);
    // The key-frame thresholds are the median and maximum key-frame scores, each times 100.
    detail::KfBasedCriterion keyFrameRule(100.0 * scores.median, 100.0 * scores.max);
    // Combined as in the branch above, but with the key-frame rule as an alternative to the
    // iteration rule.
    detail::DisjunctionOfCriteria stalled(&iterations, &keyFrameRule);
    detail::ConjunctionOfCriteria settled(&stalled, &minTime);
    detail::DisjunctionOfCriteria criterion(&settled, &maxTime);
    return edjustModelImpl(calculator, criterion, budget.hops, mvp.model, mvp.view, cropProjection, mesh, croppedImage,
                           progress, positionTest);
}

} // namespace edges
