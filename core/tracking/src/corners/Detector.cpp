// The detector chain: OpenCV's good-features-to-track detector run per grid cell and per pyramid
// level by two adapters of our own.
#include "corners/Detector.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace cv {
namespace {

// Stronger responses first.
struct ResponseComparator {
    bool operator()(KeyPoint const& a, KeyPoint const& b) const { return std::abs(a.response) > std::abs(b.response); }
};

// Detects in the cells [range.start, range.end) of the grid, keeping at most the per-cell budget of
// the strongest points of each cell, each cell into its own slot: the output then follows the
// cells, not the scheduling, so the same image always gives the same list (ids follow it).
class GridAdaptedFeatureDetectorInvoker : public ParallelLoopBody {
public:
    GridAdaptedFeatureDetectorInvoker(int gridRows, int gridCols, int maxPerCell,
                                      std::vector<std::vector<KeyPoint>>& cellKeypoints, Mat const& image,
                                      Mat const& mask, Ptr<Feature2D> const& detector)
        : gridRows(gridRows), gridCols(gridCols), maxPerCell(maxPerCell), cellKeypoints(cellKeypoints), image(image),
          mask(mask), detector(detector)
    {}

    void operator()(Range const& range) const override
    {
        for (int i = range.start; i < range.end; ++i) {
            const int cy = i / gridCols;
            const int cx = i % gridCols;
            const Range rows(cy * image.rows / gridRows, (cy + 1) * image.rows / gridRows);
            const Range cols(cx * image.cols / gridCols, (cx + 1) * image.cols / gridCols);
            const Mat cell = image(rows, cols);
            const Mat cellMask = mask.empty() ? Mat() : mask(rows, cols);

            std::vector<KeyPoint>& found = cellKeypoints[static_cast<std::size_t>(i)];
            detector->detect(cell, found, cellMask);
            if (found.size() > static_cast<std::size_t>(maxPerCell)) {
                std::nth_element(found.begin(), found.begin() + maxPerCell, found.end(), ResponseComparator());
                found.resize(static_cast<std::size_t>(maxPerCell));
            }
            for (KeyPoint& point : found) {
                point.pt.x += static_cast<float>(cols.start);
                point.pt.y += static_cast<float>(rows.start);
            }
        }
    }

private:
    int gridRows;
    int gridCols;
    int maxPerCell;
    std::vector<std::vector<KeyPoint>>& cellKeypoints;
    Mat const& image;
    Mat const& mask;
    Ptr<Feature2D> const& detector;
};

// Spreads detections over the image: the wrapped detector runs on every cell of a grid, in
// parallel, each cell with an equal share of the total budget.
class GridAdaptedFeatureDetector : public Feature2D {
public:
    GridAdaptedFeatureDetector(Ptr<Feature2D> detector, int maxTotalKeypoints, int gridRows, int gridCols)
        : detector(std::move(detector)), maxTotalKeypoints(maxTotalKeypoints), gridRows(gridRows), gridCols(gridCols)
    {}

    using Feature2D::detect;

    bool empty() const override { return !detector || detector->empty(); }

    void detect(InputArray imageArray, std::vector<KeyPoint>& keypoints, InputArray maskArray) override
    {
        const Mat image = imageArray.getMat();
        const Mat mask = maskArray.getMat();
        if (image.empty() || maxTotalKeypoints < gridRows * gridCols) {
            keypoints.clear();
            return;
        }
        keypoints.reserve(static_cast<std::size_t>(maxTotalKeypoints));
        const int maxPerCell = maxTotalKeypoints / (gridRows * gridCols);
        std::vector<std::vector<KeyPoint>> cellKeypoints(static_cast<std::size_t>(gridRows * gridCols));
        parallel_for_(
            Range(0, gridRows * gridCols),
            GridAdaptedFeatureDetectorInvoker(gridRows, gridCols, maxPerCell, cellKeypoints, image, mask, detector));
        for (std::vector<KeyPoint> const& found : cellKeypoints)
            keypoints.insert(keypoints.end(), found.begin(), found.end());
    }

private:
    Ptr<Feature2D> detector;
    int maxTotalKeypoints;
    int gridRows;
    int gridCols;
};

// Finds corners of every scale: the wrapped detector runs on each level of an image pyramid and
// the points are mapped back to full resolution.
class PyramidAdaptedFeatureDetector : public Feature2D {
public:
    PyramidAdaptedFeatureDetector(Ptr<Feature2D> detector, int maxLevel)
        : detector(std::move(detector)), maxLevel(maxLevel)
    {}

    using Feature2D::detect;

    bool empty() const override { return !detector || detector->empty(); }

    void detect(InputArray imageArray, std::vector<KeyPoint>& keypoints, InputArray maskArray) override
    {
        const Mat image = imageArray.getMat();
        const Mat mask = maskArray.getMat();
        Mat level = image;
        Mat levelMask = mask;
        Mat grownMask;
        if (!mask.empty()) {
            // A point near the edge of the usable area still counts at coarse levels.
            Mat dilated;
            dilate(mask, dilated, Mat());
            grownMask = Mat(mask.size(), CV_8UC1, Scalar(0));
            grownMask.setTo(Scalar(255), dilated != 0);
        }
        for (int l = 0; l <= maxLevel; ++l) {
            const float factor = static_cast<float>(1 << l);
            std::vector<KeyPoint> found;
            detector->detect(level, found, levelMask);
            for (KeyPoint& point : found) {
                point.pt *= factor;
                point.size *= factor;
                point.octave = l;
            }
            keypoints.insert(keypoints.end(), found.begin(), found.end());
            if (l < maxLevel) {
                Mat smaller;
                pyrDown(level, smaller);
                level = smaller;
                if (!mask.empty())
                    resize(grownMask, levelMask, level.size(), 0, 0, INTER_AREA);
            }
        }
        if (!mask.empty())
            KeyPointsFilter::runByPixelsMask(keypoints, mask);
    }

private:
    Ptr<Feature2D> detector;
    int maxLevel;
};

} // namespace
} // namespace cv

namespace corners {
namespace {

constexpr double QUALITY_LEVEL = 1e-4;
constexpr int BLOCK_SIZE = 6;
constexpr double HARRIS_K = 0.04;
constexpr int GRADIENT_SIZE = 3;

} // namespace

std::unique_ptr<cv::Feature2D> buildDetector(int minDistance, int gridRows, int gridCols)
{
    if (minDistance < 0 || gridRows < 1 || gridCols < 1)
        throw std::invalid_argument("buildDetector: minimum distance " + std::to_string(minDistance) + ", grid " +
                                    std::to_string(gridRows) + " x " + std::to_string(gridCols));
    cv::Ptr<cv::Feature2D> corners = cv::GFTTDetector::create(MAX_DETECTED_CORNERS, QUALITY_LEVEL, minDistance,
                                                              BLOCK_SIZE, GRADIENT_SIZE, false, HARRIS_K);
    auto grid = cv::makePtr<cv::GridAdaptedFeatureDetector>(corners, MAX_DETECTED_CORNERS, gridRows, gridCols);
    return std::make_unique<cv::PyramidAdaptedFeatureDetector>(grid, minDistance / 5 + 2);
}

} // namespace corners
