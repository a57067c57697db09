// Image gradients sampled by the edge calculators, at the two blur levels of the refinement.
#pragma once

#include <cstdint>

#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>

namespace edges::detail {

class Gradient {
public:
    enum class InterpolationMethod : int { NEAREST = 0, BILINEAR = 1 };
    enum class DerivationMethod : int { SOBEL = 0, SCHARR = 1 };

    // `image`: one float channel. With `normalise` the gradient lengths are mapped from the 10th
    // (times 0.99) and 99.5th percentiles of their distribution onto [0, 1].
    Gradient(cv::Mat const& image, bool normalise, InterpolationMethod interpolation, DerivationMethod derivation);

    // The gradient at s in pixel-grid coordinates (pixel centres at integers); s must lie in
    // [0, cols - 1) x [0, rows - 1). Unknown interpolation methods give the zero vector.
    glm::vec2 sample(glm::vec2 const& s) const;

    InterpolationMethod interpolation;
    cv::Mat_<cv::Vec2f> gradient; // x and y derivatives
};

// A gradient field sampled at s (see Gradient::sample).
glm::vec2 sampleGradient(cv::Mat_<cv::Vec2f> const& field, Gradient::InterpolationMethod interpolation,
                         glm::vec2 const& s);

struct GradientLevels {
    Gradient fine; // of the image itself
    Gradient coarse; // of the image blurred with 5 x 5 and then 11 x 11 Gaussian kernels
};

GradientLevels buildGradientLvls(cv::Mat const& image);

// Pixels that exclude the samples falling on them; an empty mask excludes nothing.
class Mask2D {
public:
    Mask2D() = default;
    // `mask`: empty or one 8-bit channel; non-zero pixels exclude.
    explicit Mask2D(cv::Mat const& mask);

    // Whether a sample at image position q (pixel centres at .5) is excluded.
    bool excludes(glm::vec2 const& q) const;

    cv::Mat_<std::uint8_t> mask;
};

} // namespace edges::detail
