// Matrices read out of byte forms.
#pragma once

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>

namespace wn::utils {

// A deep copy of the rows x cols elements of T at `bytes` into `mat`; the bytes consumed.
template <class T>
std::size_t copyBufferToMat(std::uint8_t const* bytes, cv::Mat& mat, int rows, int cols)
{
    const cv::Mat_<T> view(rows, cols, const_cast<T*>(reinterpret_cast<T const*>(bytes)));
    view.copyTo(mat);
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(T);
}

} // namespace wn::utils
