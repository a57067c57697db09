// Colour conversion, contrast boost and clamping of input frames, and the whole chain that makes
// the detection image.
#include "wn/math/ImagePreprocessing.h"

#include "ParallelRows.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace wn::math {

namespace {

// Parameters of the detection image.
constexpr float DOG_GAIN = 10.0f;
constexpr double CLAHE_CLIP_LIMIT = 3.0;
constexpr int CLAHE_TILE_SIZE = 90;
constexpr int CLAHE_BINS = 3333;
// Rows per job of the sRGB decoding, at least: one power per channel makes it the costliest stage.
constexpr unsigned long MIN_SRGB_ROWS_PER_JOB = 64;
// Rows per job of the cheaper stages: gray conversion and the blurs of the contrast boost.
constexpr unsigned long MIN_ROWS_PER_JOB = 128;

float sRgbToLinear(float c)
{
    return c <= 0.04045f ? c * 0.07739938f : std::pow(c * 0.94786733f + 0.0521327f, 2.4f);
}

cv::Mat_<float> const& grayWeights()
{
    static const cv::Mat_<float> weights =
        (cv::Mat_<float>(1, 3) << RGB_TO_GRAY_COEFFS[0], RGB_TO_GRAY_COEFFS[1], RGB_TO_GRAY_COEFFS[2]);
    return weights;
}

cv::Mat_<uchar> detectionImage(cv::Mat_<float> const& gray)
{
    cv::Mat_<float> boosted;
    enhanceContrastWithDog(gray, boosted, DOG_GAIN, true);
    cv::Mat_<float> clamped;
    truncate(boosted, clamped);
    cv::Mat_<float> equalized;
    equalizeHistWithClahe(clamped, equalized, CLAHE_CLIP_LIMIT, CLAHE_TILE_SIZE, CLAHE_TILE_SIZE, CLAHE_BINS);
    cv::Mat_<uchar> result;
    equalized.convertTo(result, CV_8U, 255.0);
    return result;
}

} // namespace

cv::Mat_<uchar> preprocessInputImageForPrecalc(cv::Mat const& image, ImageInputMode mode)
{
    switch (mode) {
    case ImageInputMode::LINEAR_RGB: {
        cv::Mat_<float> gray;
        rgbToGrayLinear(cv::Mat_<cv::Vec3f>(image), gray);
        return detectionImage(gray);
    }
    case ImageInputMode::SRGB: {
        cv::Mat_<cv::Vec3f> linear;
        sRgbToLinear(cv::Mat_<cv::Vec3f>(image), linear);
        cv::Mat_<float> gray;
        rgbToGrayLinear(linear, gray);
        return detectionImage(gray);
    }
    case ImageInputMode::GRAYSCALE:
        return detectionImage(cv::Mat_<float>(image));
    }
    return {};
}

void sRgbToLinear(cv::Mat_<cv::Vec3f> const& in, cv::Mat_<cv::Vec3f>& out)
{
    if (out.size() != in.size()) {
        out.create(in.size());
    }
    auto decodeRows = [&](unsigned long begin, unsigned long end) {
        for (int y = int(begin); y < int(end); ++y) {
            const cv::Vec3f* source = in[y];
            cv::Vec3f* target = out[y];
            for (int x = 0; x < in.cols; ++x) {
                for (int c = 0; c < 3; ++c) {
                    target[x][c] = sRgbToLinear(source[x][c]);
                }
            }
        }
    };
    detail::parallelRows(std::size_t(in.rows), MIN_SRGB_ROWS_PER_JOB, decodeRows);
}

void rgbToGrayLinear(cv::Mat_<cv::Vec3f> const& in, cv::Mat_<float>& out)
{
    if (in.empty()) {
        cv::transform(in, out, grayWeights()); // OpenCV's own error for an empty image
        return;
    }
    if (out.size() != in.size()) {
        out.create(in.size());
    }
    detail::parallelRows(std::size_t(in.rows), MIN_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        cv::Mat_<float> band = out.rowRange(int(begin), int(end));
        cv::transform(in.rowRange(int(begin), int(end)), band, grayWeights());
    });
}

void enhanceContrastWithDog(cv::Mat_<float> const& in, cv::Mat_<float>& out, float gain, bool blurFirst)
{
    // Bands of rows are blurred in parallel through views of the whole image: OpenCV reads the rows
    // beyond a view's edges from the image itself, so every band gets the whole image's result.
    if (in.empty()) {
        cv::GaussianBlur(in, out, cv::Size(5, 5), 0); // OpenCV's own error for an empty image
        return;
    }
    cv::Mat_<float> fine(in.size());
    detail::parallelRows(std::size_t(in.rows), MIN_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        cv::Mat_<float> band = fine.rowRange(int(begin), int(end));
        cv::GaussianBlur(in.rowRange(int(begin), int(end)), band, cv::Size(5, 5), 0);
    });
    // Other bands still read `in` while one writes its result: an `out` sharing `in`'s pixels gets
    // a matrix of its own.
    cv::Mat_<float> result;
    if (out.size() == in.size() && out.data != in.data) {
        result = out;
    } else {
        result.create(in.size());
    }
    detail::parallelRows(std::size_t(in.rows), MIN_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        const cv::Range rows{int(begin), int(end)};
        cv::Mat_<float> coarse;
        cv::GaussianBlur(fine.rowRange(rows), coarse, cv::Size(11, 11), 0);
        cv::Mat_<float> base;
        if (blurFirst) {
            cv::GaussianBlur(in.rowRange(rows), base, cv::Size(3, 3), 0);
        } else {
            base = in.rowRange(rows);
        }
        for (int y = 0; y < rows.size(); ++y) {
            const float* b = base[y];
            const float* f = fine[rows.start + y];
            const float* c = coarse[y];
            float* target = result[rows.start + y];
            for (int x = 0; x < in.cols; ++x) {
                target[x] = b[x] + gain * (f[x] - c[x]);
            }
        }
    });
    out = result;
}

void truncate(cv::Mat_<float> const& in, cv::Mat_<float>& out)
{
    out.create(in.size());
    for (int y = 0; y < in.rows; ++y) {
        const float* source = in[y];
        float* target = out[y];
        for (int x = 0; x < in.cols; ++x) {
            // Cap at 1, then floor at 0 by capping the negation: NaN passes through both.
            const float capped = source[x] > 1.0f ? 1.0f : source[x];
            const float negated = -capped;
            target[x] = -(negated > 0.0f ? 0.0f : negated);
        }
    }
}

bool containsAbnormalValues(cv::Mat_<cv::Vec3f> const& image)
{
    for (int y = 0; y < image.rows; ++y) {
        const cv::Vec3f* pixel = image[y];
        for (int x = 0; x < image.cols; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (pixel[x][c] > 1.0f || pixel[x][c] < 0.0f) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace wn::math
