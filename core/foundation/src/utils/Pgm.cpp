// Reader of binary PGM images. The header's sizes are checked against the bytes actually present
// before anything is allocated.
#include "utils/Pgm.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <fstream>
#include <string>

namespace utils {

bool readPGM(boost::filesystem::path const& path, cv::Mat_<uchar>& out)
{
    std::ifstream file(path.string(), std::ios::binary);
    if (!file) {
        return false;
    }
    std::string magic;
    int rows = 0;
    int cols = 0;
    float maxValue = 0.0f;
    file >> magic >> rows >> cols >> maxValue;
    file.get(); // the single whitespace character before the pixels
    if (!file || magic != "P5") {
        return false;
    }
    if (rows < 0 || cols < 0 || !(maxValue >= 1.0f && maxValue <= 255.0f)) {
        return false;
    }
    const std::streamoff pixelsStart = file.tellg();
    file.seekg(0, std::ios::end);
    const std::streamoff fileEnd = file.tellg();
    file.seekg(pixelsStart);
    const auto pixelCount = std::uint64_t(rows) * std::uint64_t(cols);
    if (!file || pixelsStart < 0 || fileEnd < pixelsStart || pixelCount > std::uint64_t(fileEnd - pixelsStart)) {
        return false;
    }
    cv::Mat_<uchar> image(rows, cols);
    file.read(reinterpret_cast<char*>(image.data), std::streamsize(pixelCount));
    if (std::uint64_t(file.gcount()) != pixelCount) {
        return false;
    }
    file.close();
    cv::Mat_<uchar> flipped;
    if (!image.empty()) {
        cv::flip(image, flipped, 0);
    }
    out = flipped;
    return true;
}

} // namespace utils
