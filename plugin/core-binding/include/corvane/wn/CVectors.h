// C vectors built for one core call, and the copy of a frame vector the core hands over.
#pragma once

#include "corvane/wn.h"
#include "math/Mat4F.h"
#include "utils/Frame.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <vector>

namespace corvane::wn {

// New C vectors holding the list's elements in order, deleted when `lifetime` terminates.
wn_vector_wn_bool* toVectorWnBoolPointer(const std::vector<bool>& flags, const utils::Lifetime& lifetime);
wn_vector_wn_frame_t* toVectorWnFramePointer(const std::vector<utils::Frame>& frames, const utils::Lifetime& lifetime);
wn_vector_wn_mat4x4* toVectorWnMat4Pointer(const std::vector<math::Mat4F>& matrices, const utils::Lifetime& lifetime);

// A read-only list of frames over its own copy of the core's frame numbers; holds no C handle.
class FrameList {
public:
    FrameList() = default;
    explicit FrameList(std::vector<std::int32_t> frames) : frames_(std::move(frames)) {}

    std::int32_t size() const { return static_cast<std::int32_t>(frames_.size()); }
    bool isEmpty() const { return frames_.empty(); }
    // The frame at `index`; an index outside the list is an index error.
    utils::Frame get(std::int32_t index) const;
    std::vector<utils::Frame> toVector() const;

private:
    std::vector<std::int32_t> frames_;
};

// Copies the frames of a vector the core handed over and deletes the vector, exactly once on every
// path.
FrameList buildFrameListFromPointer(wn_vector_wn_frame_t* vector);

} // namespace corvane::wn
