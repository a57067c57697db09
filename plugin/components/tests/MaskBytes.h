// A core mask image read back through the core's pixel access, row by row.
#pragma once

#include "corvane/wn.h"

#include <vector>

namespace componentstest {

using MaskBytes = std::vector<std::vector<int>>;

inline MaskBytes bytesOf(const wn_img1b* image, int width, int height)
{
    MaskBytes rows(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width)));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            rows[r][c] = static_cast<unsigned char>(wn_img1b_get(image, r, c));
        }
    }
    return rows;
}

} // namespace componentstest
