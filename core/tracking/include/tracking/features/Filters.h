// Filters that switch features off through a writable selection, and the masks they are built from.
// A filter built from one measure lets at least MIN_PASSING_FEATURES features pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "cn/render/IdsRenderer.h"
#include "tracking/corner_trackers/Corners.h"
#include "tracking/features/FeatureCheckers.h"
#include "tracking/features/Selection.h"

namespace tracking::features {

inline constexpr std::size_t MIN_PASSING_FEATURES = 15;

namespace detail {
// Sets the first clear bits, in index order, until min(MIN_PASSING_FEATURES, size) bits are set.
void letMinimumPass(std::vector<bool>& mask);
} // namespace detail

// Bit i is set exactly when the checker passes values[i], for the first n values.
template <class Values, class Checker>
std::vector<bool> buildFilterMaskStrict(Values const& values, std::size_t n, Checker const& checker)
{
    if (n > values.size())
        throw std::invalid_argument("buildFilterMaskStrict: " + std::to_string(n) + " bits over " +
                                    std::to_string(values.size()) + " values");
    std::vector<bool> mask(n);
    for (std::size_t i = 0; i < n; ++i)
        mask[i] = checker(values[i]);
    return mask;
}

// The strict mask over all values, then at least min(MIN_PASSING_FEATURES, n) passing.
template <class Values, class Checker>
std::vector<bool> buildFilterMask(Values const& values, Checker const& checker)
{
    std::vector<bool> mask = buildFilterMaskStrict(values, values.size(), checker);
    detail::letMinimumPass(mask);
    return mask;
}

// Switches off the features whose face is not visible.
void filterInvisible(SelectionMutable const& selection, wn::geo::FaceIdSet const& visibleFaces);

// Switches off the features that do not lie on the rendered object.
void filterOutOfObject(SelectionMutable const& selection, pipeline::ProcessedGeo const& processedGeo);

// Switches off the features that reproject `maxError` pixels or more from their image point;
// `matrix` takes model coordinates of the frame's pose to homogeneous image pixels.
void filterByError(SelectionMutable const& selection, wn::geo::Geo const& geo, glm::mat4 const& matrix, float maxError);

// Switches off the features among the worst `quantile` share of either flow measure (flow error,
// forward-backward distance). The quantile lies in [0, 1) (std::invalid_argument otherwise).
void filterByFlowQuality(SelectionMutable const& selection, float quantile);

// The pixel predicate (row, column) of the object: true on the pixels of the face-id image that
// hold a face. It refers to the image, which must outlive it.
corners::Mask convertToMask(cn::render::IdsRendererMat const& idImage);

// The pixel predicate of the object's inside: true on the pixels of the face-id image that hold a
// face and lie at least `margin` pixels (between pixel centres) from every pixel of the image that
// holds none; the image's own border is no outline. `box` must hold every pixel with a face (the
// render's box). Up to a margin of 1 it is the object's mask; otherwise it holds the distances it
// needs and not the image.
corners::Mask insideMask(cn::render::IdsRendererMat const& idImage, wn::math::AABBoxI const& box, float margin);

} // namespace tracking::features
