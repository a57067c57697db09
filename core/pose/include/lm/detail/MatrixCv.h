// Dense matrix of the optimiser: an OpenCV matrix header whose copies and views share elements.
#pragma once

#include <cstddef>

#include <opencv2/core.hpp>

namespace lm::detail {

// A cv::Mat_<T> with sub-matrix views addressed by half-open row and column ranges.
// Copying copies the header only: the copy and every view write the same elements.
template <typename T>
class MatrixCv : public cv::Mat_<T> {
public:
    using cv::Mat_<T>::Mat_;
    using cv::Mat_<T>::operator=;

    MatrixCv() = default;
    MatrixCv(const cv::Mat_<T>& other) : cv::Mat_<T>(other) {}

    // Rows [rowBegin, rowEnd) and columns [colBegin, colEnd), sharing this matrix's elements.
    MatrixCv view(std::size_t rowBegin, std::size_t rowEnd, std::size_t colBegin, std::size_t colEnd) const
    {
        return MatrixCv(cv::Mat_<T>(*this, cv::Range(static_cast<int>(rowBegin), static_cast<int>(rowEnd)),
                                    cv::Range(static_cast<int>(colBegin), static_cast<int>(colEnd))));
    }
};

} // namespace lm::detail
