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

// Detects in the cells [range.start, range.end) of the grids of all images, numbered image by
// image and row by row, keeping at most the per-cell budget of the strongest points of each cell,
// each cell into its own slot: the output then follows the cells, not the scheduling, so the same
// image always gives the same list (ids follow it).
class GridAdaptedFeatureDetectorInvoker : public ParallelLoopBody {
public:
    GridAdaptedFeatureDetectorInvoker(int gridRows, int gridCols, int maxPerCell,
                                      std::vector<std::vector<KeyPoint>>& cellKeypoints, std::vector<Mat> const& images,
                                      std::vector<Mat> const& masks, Ptr<Feature2D> const& detector)
        : gridRows(gridRows), gridCols(gridCols), maxPerCell(maxPerCell), cellKeypoints(cellKeypoints), images(images),
          masks(masks), detector(detector)
    {}

    void operator()(Range const& range) const override
    {
        const int cells = gridRows * gridCols;
        for (int i = range.start; i < range.end; ++i) {
            Mat const& image = images[static_cast<std::size_t>(i / cells)];
            Mat const& mask = masks[static_cast<std::size_t>(i / cells)];
            if (image.empty())
                continue;
            const int cy = i % cells / gridCols;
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
    std::vector<Mat> const& images;
    std::vector<Mat> const& masks;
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
        std::vector<std::vector<KeyPoint>> found;
        detectEach({imageArray.getMat()}, {maskArray.getMat()}, found);
        keypoints = std::move(found.front());
    }

    // detect on each image with its mask (empty for none), the cells of all images in one parallel
    // loop: one wait for all instead of one per image.
    void detectEach(std::vector<Mat> const& images, std::vector<Mat> const& masks,
                    std::vector<std::vector<KeyPoint>>& keypoints) const
    {
        keypoints.assign(images.size(), {});
        const int cells = gridRows * gridCols;
        if (maxTotalKeypoints < cells)
            return;
        const int maxPerCell = maxTotalKeypoints / cells;
        std::vector<std::vector<KeyPoint>> cellKeypoints(images.size() * static_cast<std::size_t>(cells));
        parallel_for_(
            Range(0, static_cast<int>(images.size()) * cells),
            GridAdaptedFeatureDetectorInvoker(gridRows, gridCols, maxPerCell, cellKeypoints, images, masks, detector));
        for (std::size_t l = 0; l < images.size(); ++l) {
            keypoints[l].reserve(static_cast<std::size_t>(maxTotalKeypoints));
            for (int c = 0; c < cells; ++c) {
                std::vector<KeyPoint> const& found = cellKeypoints[l * static_cast<std::size_t>(cells) + c];
                keypoints[l].insert(keypoints[l].end(), found.begin(), found.end());
            }
        }
    }

private:
    Ptr<Feature2D> detector;
    int maxTotalKeypoints;
    int gridRows;
    int gridCols;
};

// Finds corners of every scale: the grid detector runs on each level of an image pyramid and the
// points are mapped back to full resolution.
class PyramidAdaptedFeatureDetector : public Feature2D {
public:
    PyramidAdaptedFeatureDetector(Ptr<GridAdaptedFeatureDetector> detector, int maxLevel)
        : detector(std::move(detector)), maxLevel(maxLevel)
    {}

    using Feature2D::detect;

    bool empty() const override { return !detector || detector->empty(); }

    void detect(InputArray imageArray, std::vector<KeyPoint>& keypoints, InputArray maskArray) override
    {
        const Mat image = imageArray.getMat();
        const Mat mask = maskArray.getMat();
        Mat grownMask;
        if (!mask.empty()) {
            // A point near the edge of the usable area still counts at coarse levels.
            Mat dilated;
            dilate(mask, dilated, Mat());
            grownMask = Mat(mask.size(), CV_8UC1, Scalar(0));
            grownMask.setTo(Scalar(255), dilated != 0);
        }
        // Every level first, then the cells of all of them at once.
        std::vector<Mat> levels{image};
        std::vector<Mat> levelMasks{mask};
        for (int l = 1; l <= maxLevel; ++l) {
            Mat smaller;
            pyrDown(levels.back(), smaller);
            levels.push_back(smaller);
            Mat smallerMask;
            if (!mask.empty())
                resize(grownMask, smallerMask, smaller.size(), 0, 0, INTER_AREA);
            levelMasks.push_back(smallerMask);
        }
        std::vector<std::vector<KeyPoint>> found;
        detector->detectEach(levels, levelMasks, found);
        for (int l = 0; l <= maxLevel; ++l) {
            const float factor = static_cast<float>(1 << l);
            for (KeyPoint& point : found[static_cast<std::size_t>(l)]) {
                point.pt *= factor;
                point.size *= factor;
                point.octave = l;
            }
            keypoints.insert(keypoints.end(), found[static_cast<std::size_t>(l)].begin(),
                             found[static_cast<std::size_t>(l)].end());
        }
        if (!mask.empty())
            KeyPointsFilter::runByPixelsMask(keypoints, mask);
    }

private:
    Ptr<GridAdaptedFeatureDetector> detector;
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
