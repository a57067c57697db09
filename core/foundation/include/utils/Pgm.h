// Reader of binary (P5) PGM images.
#pragma once

#include <boost/filesystem/path.hpp>
#include <opencv2/core/mat.hpp>

namespace utils {

// Reads "P5", the row count, the column count and the maximum value, one whitespace character,
// then one byte per pixel; the image is flipped vertically (the first stored row becomes the last).
// Comments are not supported and the maximum value is not applied. False, with `out` untouched,
// when the file cannot be opened, the magic is not exactly "P5", a size is negative or larger than
// the bytes present, the maximum value is outside 1..255, or the pixel data is short.
bool readPGM(boost::filesystem::path const& path, cv::Mat_<uchar>& out);

} // namespace utils
