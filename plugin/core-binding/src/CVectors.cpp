// Building C vectors for the core and copying its frame vectors.
#include "corvane/wn/CVectors.h"

#include "corvane/wn/Errors.h"
#include "corvane/wn/Values.h"

#include <string>

namespace corvane::wn {
namespace {

// One vector family of the C interface: its functions and how a list element becomes a C element.
template <class Vector, class Element>
struct VectorFamily {
    // Creates an empty C vector. If the check right after creation raises, the vector is destroyed
    // before the error travels on. A null vector with no pending error raises "Required value was
    // null.", with nothing to free. Otherwise the vector's delete-then-check is deferred on
    // `lifetime`, and only after that is each list element converted and pushed, with a check
    // after each push. A push that fails therefore leaves the vector to the lifetime instead of
    // leaking it, and callers must never delete the returned pointer themselves.
    Vector* (*create)();
    void (*pushBack)(Vector*, Element);
    void (*destroy)(Vector*);
};

template <class Vector, class Element, class List, class Convert>
Vector* buildVector(const VectorFamily<Vector, Element>& family, const List& list, const utils::Lifetime& lifetime,
                    Convert convert)
{
    Vector* vector = family.create();
    try {
        toCorvaneCException();
    } catch (...) {
        family.destroy(vector);
        throw;
    }
    if (!vector) {
        throw utils::IllegalArgumentException("Required value was null.");
    }
    try {
        lifetime.defer([vector, destroy = family.destroy] {
            destroy(vector);
            toCorvaneCException();
        });
    } catch (...) {
        family.destroy(vector);
        throw;
    }
    for (const auto& element : list) {
        family.pushBack(vector, convert(element));
        toCorvaneCException();
    }
    return vector;
}

} // namespace

wn_vector_wn_bool* toVectorWnBoolPointer(const std::vector<bool>& flags, const utils::Lifetime& lifetime)
{
    const VectorFamily<wn_vector_wn_bool, wn_bool> family{wn_vector_wn_bool_new, wn_vector_wn_bool_pushBack,
                                                          wn_vector_wn_bool_delete};
    // The core takes booleans as 1 and 0, so the list {true, false} becomes the C elements 1, 0.
    return buildVector(family, flags, lifetime, [](bool flag) { return flag ? wn_bool{1} : wn_bool{0}; });
}

wn_vector_wn_frame_t* toVectorWnFramePointer(const std::vector<utils::Frame>& frames, const utils::Lifetime& lifetime)
{
    const VectorFamily<wn_vector_wn_frame_t, wn_frame_t> family{wn_vector_wn_frame_t_new, wn_vector_wn_frame_t_pushBack,
                                                                wn_vector_wn_frame_t_delete};
    // Only the frame number is sent, so Frame{12} becomes the C frame 12.
    return buildVector(family, frames, lifetime, [](utils::Frame frame) { return frame.frame; });
}

wn_vector_wn_mat4x4* toVectorWnMat4Pointer(const std::vector<math::Mat4F>& matrices, const utils::Lifetime& lifetime)
{
    const VectorFamily<wn_vector_wn_mat4x4, wn_mat4x4> family{wn_vector_wn_mat4x4_new, wn_vector_wn_mat4x4_pushBack,
                                                              wn_vector_wn_mat4x4_delete};
    return buildVector(family, matrices, lifetime, [](const math::Mat4F& m) { return toWnMat4(m); });
}

// Bounds are checked before indexing. In a list of length 3, index 3 raises "Index 3 out of bounds
// for length 3." and index -1 raises the same kind of error.
utils::Frame FrameList::get(std::int32_t index) const
{
    if (index < 0 || index >= size()) {
        throw utils::IndexOutOfBoundsException("Index " + std::to_string(index) + " out of bounds for length " +
                                               std::to_string(size()) + ".");
    }
    return utils::Frame{frames_[static_cast<std::size_t>(index)]};
}

std::vector<utils::Frame> FrameList::toVector() const
{
    std::vector<utils::Frame> frames;
    frames.reserve(frames_.size());
    for (const std::int32_t frame : frames_) {
        frames.push_back(utils::Frame{frame});
    }
    return frames;
}

// Copies the core's frame vector into plug-in memory and deletes the vector on every path. The
// data pointer is read only when the count is positive, so an empty vector gives an empty list
// without asking for data. A positive count with null data is a null-reference error.
FrameList buildFrameListFromPointer(wn_vector_wn_frame_t* vector)
{
    std::vector<std::int32_t> frames;
    try {
        const auto count = static_cast<std::int32_t>(toCorvaneCException(wn_vector_wn_frame_t_size(vector)));
        if (count > 0) {
            const wn_frame_t* data = toCorvaneCException(wn_vector_wn_frame_t_dataArray(vector));
            if (!data) {
                throw utils::NullReferenceException();
            }
            frames.assign(data, data + count);
        }
    } catch (...) {
        wn_vector_wn_frame_t_delete(vector);
        throw;
    }
    wn_vector_wn_frame_t_delete(vector);
    // This check runs after the delete, so an error left by the delete surfaces before the copied
    // list is returned.
    toCorvaneCException();
    return FrameList(std::move(frames));
}

} // namespace corvane::wn
