// Comparisons shared by the face-data tests: per-point data read back within the coding's accuracy.
#pragma once

#include "mw/FaceModel.h"
#include "mw/model/MFModel.h"

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace loading_testing {

// The largest coordinate difference of two lists of per-point values of one layout.
inline double largestDifference(mw::model::ModsList const& a, mw::model::ModsList const& b)
{
    EXPECT_EQ(a.size(), b.size());
    double largest = 0.0;
    for (std::size_t v = 0; v < std::min(a.size(), b.size()); ++v) {
        EXPECT_EQ(a[v].size(), b[v].size());
        for (std::size_t j = 0; j < std::min(a[v].size(), b[v].size()); ++j) {
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(a[v][j][c] - b[v][j][c]));
            }
        }
    }
    return largest;
}

inline double largestDifference(std::vector<glm::dvec3> const& a, std::vector<glm::dvec3> const& b)
{
    mw::model::ModsList listA, listB;
    for (glm::dvec3 const& value : a) {
        listA.push_back({value});
    }
    for (glm::dvec3 const& value : b) {
        listB.push_back({value});
    }
    return largestDifference(listA, listB);
}

// Over the converted identity and expression models, the expressions' offset and the texture basis with
// its mean.
inline double largestConversionDifference(mw::FaceModel const& model, mw::FaceModel const& other)
{
    return std::max({largestDifference(model.faceMods().model.getMods(), other.faceMods().model.getMods()),
                     largestDifference(model.emotionsMods().model.getMods(), other.emotionsMods().model.getMods()),
                     largestDifference(model.emotionsMods().model.getBaseOffset(),
                                       other.emotionsMods().model.getBaseOffset()),
                     largestDifference(model.textureBasis()->getModsStdVec(), other.textureBasis()->getModsStdVec()),
                     largestDifference(model.textureBasis()->getMeanStdVec(), other.textureBasis()->getMeanStdVec())});
}

} // namespace loading_testing
