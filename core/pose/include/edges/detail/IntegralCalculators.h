// How well a posed model lies on the edges of an image: sums of the image gradient projected on the
// normals of the model's projected contour edges, or on the directions remembered at key-frame edge
// points, with the number of samples taken.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/thread/tss.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>

#include "edges/KeyFrameData.h"
#include "edges/detail/Gradient.h"
#include "edges/detail/Mesh.h"

namespace edges::detail {

struct SumAndCount {
    double sum = 0.0;
    std::uint64_t count = 0;
};

// Samples the silhouette edges and the visible sharp edges of an edge mesh and sums, per sample, the
// absolute projection of the image gradient on the edge's image normal. Evaluations may run
// concurrently (each thread works in its own cache); `setGradient` only between them.
class MeshBasedIntegralCalculator {
public:
    // Per-thread working memory, resized on every evaluation.
    struct Cache {
        std::vector<glm::vec2> projected; // one slot per mesh point
        std::vector<std::uint8_t> faceTypes; // one per mesh face
    };
    // The running sums of one evaluation.
    struct IntegralCalculator {
        MeshBasedIntegralCalculator const& calculator;
        Cache& cache;
        double sum = 0.0;
        std::uint64_t count = 0;
    };

    // `mesh` must outlive the calculator; `mask` is shared, not copied.
    MeshBasedIntegralCalculator(Mesh const& mesh, cv::Mat const& mask, double samplesPerPixel);
    MeshBasedIntegralCalculator(MeshBasedIntegralCalculator const&) = delete;
    MeshBasedIntegralCalculator& operator=(MeshBasedIntegralCalculator const&) = delete;

    // Shares the gradient image.
    void setGradient(Gradient const& gradient);

    // Sum and count of the samples on the contour edges for a model-view matrix and a projection to
    // pixels.
    SumAndCount calcSumAndCount(glm::mat4 const& modelView, glm::mat4 const& projection) const;
    SumAndCount visitContourEdges(glm::mat4 const& modelView, glm::mat4 const& projection) const;

    // Mean of the samples, or 0 without any.
    double operator()(glm::mat4 const& modelView, glm::mat4 const& projection) const;

    // Samples the projected edge from a to b: round(length * samplesPerPixel) samples, at least one,
    // at the middles of equal steps; those outside the gradient image or on the mask are skipped.
    void visitPointsOnEdge(glm::vec2 const& a, glm::vec2 const& b, IntegralCalculator& accumulator) const;

    Gradient::InterpolationMethod interpolation = Gradient::InterpolationMethod::BILINEAR;
    cv::Mat_<cv::Vec2f> gradient;
    Mask2D mask;
    double samplesPerPixel;
    Mesh const& mesh;

private:
    Cache& threadCache() const;

    mutable boost::thread_specific_ptr<Cache> caches;
};

// Whether a key-frame edge point faces the camera: its transformed normal makes at most 70 degrees
// with the direction from the point to the camera.
bool checkAngle(EdgePoint const& point, glm::mat4 const& modelView);

// Projects key-frame edge points and sums the signed projection of the image gradient on the
// direction each point expects.
class KfBasedIntegralCalculator {
public:
    KfBasedIntegralCalculator(std::vector<EdgePoint> edgePoints, cv::Mat const& mask);

    void setGradient(Gradient const& gradient);
    SumAndCount calcSumAndCount(glm::mat4 const& modelView, glm::mat4 const& projection) const;

    Gradient::InterpolationMethod interpolation = Gradient::InterpolationMethod::BILINEAR;
    cv::Mat_<cv::Vec2f> gradient;
    std::vector<EdgePoint> edgePoints;
    Mask2D mask;
};

// The mesh mean plus the key-frame mean once the key frames give at least 100 samples. Not a number
// when the mesh gives no sample.
class SumOfIntegrals {
public:
    SumOfIntegrals(Mesh const& mesh, cv::Mat const& mask, double samplesPerPixel, std::vector<EdgePoint> edgePoints);

    void setGradient(Gradient const& gradient);
    double operator()(glm::mat4 const& modelView, glm::mat4 const& projection) const;

    MeshBasedIntegralCalculator meshBased;
    KfBasedIntegralCalculator kfBased;
};

} // namespace edges::detail
