// Small 8-bit gray test images for the corner tests: smooth random texture with corners everywhere.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace trackingtest {

// Random blobs of about `blobSize` pixels, values spread over 0 .. 255.
inline cv::Mat_<unsigned char> texturedGray(int width, int height, std::uint64_t seed, float blobSize = 6.0f)
{
    cv::RNG rng(seed);
    cv::Mat_<float> coarse(static_cast<int>(height / blobSize) + 2, static_cast<int>(width / blobSize) + 2);
    rng.fill(coarse, cv::RNG::UNIFORM, 0.0, 255.0);
    cv::Mat_<float> fine;
    cv::resize(coarse, fine, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    cv::Mat_<unsigned char> image;
    fine.convertTo(image, CV_8U);
    return image;
}

} // namespace trackingtest
