// What the optional edge refinement of rigid solves needs beyond the features: the frame's colour image
// and the object's edge mesh. No tracker of this library provides one; callers may.
#pragma once

#include <memory>

#include <opencv2/core/mat.hpp>

#include "edges/detail/Mesh.h"

namespace tracking {

class ExperimentalDataProvider {
public:
    virtual ~ExperimentalDataProvider() = default;

    // The frame's colour image (RGB, float) into `out`; false when it cannot be delivered.
    virtual bool loadColorImageAt(int frame, cv::Mat& out) = 0;
    // The object's mesh for edge refinement, or null when there is none.
    virtual std::shared_ptr<edges::detail::Mesh> edgeMesh() = 0;
};

} // namespace tracking
