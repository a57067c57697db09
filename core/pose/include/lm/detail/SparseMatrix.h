// Sparse rows of regularisation terms and their share of the normal equations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lm/detail/MatrixCv.h"

namespace lm::detail {

// One row: entries (indices[a], values[a]) in the producer's order; duplicates are not merged.
template <typename T>
struct SparseRow {
    std::vector<std::uint64_t> indices;
    std::vector<T> values;
};

template <typename T>
struct SparseMatrix {
    std::vector<SparseRow<T>> rows;
    std::uint64_t cols = 0;
};

// The sparse halves of J^T J and J^T v. They add to what the dense part has already written.
template <typename T>
struct SparseMatrixTraits {
    static std::size_t rowCount(const SparseMatrix<T>& j) { return j.rows.size(); }

    // a[i_a][i_b] += v_a * v_b for every ordered pair of entries of every row.
    static void addTransposeAndMul(const SparseMatrix<T>& j, MatrixCv<T>& a)
    {
        for (const SparseRow<T>& row : j.rows) {
            for (std::size_t p = 0; p < row.indices.size(); ++p) {
                T* target = a[static_cast<int>(row.indices[p])];
                const T vp = row.values[p];
                for (std::size_t q = 0; q < row.indices.size(); ++q) {
                    target[row.indices[q]] += vp * row.values[q];
                }
            }
        }
    }

    // out[i_a] += v_a * v[r] for every entry of row r; v holds one element per sparse row.
    static void addTransposeAndMulByVec(const SparseMatrix<T>& j, const cv::Mat_<T>& v, cv::Mat_<T>& out)
    {
        for (std::size_t r = 0; r < j.rows.size(); ++r) {
            const SparseRow<T>& row = j.rows[r];
            const T vr = v(static_cast<int>(r));
            for (std::size_t p = 0; p < row.indices.size(); ++p) {
                out(static_cast<int>(row.indices[p])) += row.values[p] * vr;
            }
        }
    }
};

} // namespace lm::detail
