// The seven vector families: one implementation over the element type.
#include "frame/Frame.h"
#include "values/ValueHandles.h"

using namespace wn::c::detail;

namespace {

// The element type each export of a family takes and answers, read from the handle struct's
// value_type.
template <class V>
using Element = typename V::value_type;

// Answers a new, empty, registered vector that the caller owns until its _delete. If allocation
// fails, the failure is recorded and null is answered.
template <class V>
V* vectorNew()
{
    return guarded<V*>([] { return newHandle<V>(); });
}

// std::vector::reserve allocates exactly the count asked for and refuses counts beyond max_size with
// std::length_error, leaving the vector as it was.
template <class V>
void vectorReserve(V* vector, std::size_t count)
{
    // A handle that is null, deleted or of another type fails before the vector is touched, and is
    // recorded as kind 1. A count beyond max_size is also recorded as kind 1.
    guarded<void>([&] { handle(vector).items.reserve(count); });
}

template <class V>
void vectorPushBack(V* vector, Element<V> value)
{
    // Appending may reallocate, so it can invalidate pointers taken earlier from _dataArray or
    // _at.
    guarded<void>([&] { handle(vector).items.push_back(value); });
}

template <class V>
std::size_t vectorSize(V const* vector)
{
    // A refused handle answers SIZE_MAX, not 0, so a host can tell the failure apart from an empty
    // vector.
    return guarded<std::size_t>([&] { return handle(vector).items.size(); });
}

template <class V>
Element<V> const* vectorData(V const* vector)
{
    // A refused handle answers null. An empty vector may also answer null, so read the length from
    // _size. The pointer stays valid until the next reserve, push back or delete.
    return guarded<Element<V> const*>([&] { return handle(vector).items.data(); });
}

// One address computation, no test: hosts fill and read large vectors element by element.
template <class V>
Element<V>* vectorAt(V* vector, std::size_t index)
{
    // Needs a live handle and an index below the size, because nothing is checked here. For
    // example, index 3 answers items.data() + 3, the fourth element. The pointer stays valid until
    // the next reserve, push back or delete.
    return vector->items.data() + index;
}

template <class V>
void vectorDelete(V* vector)
{
    // Null does nothing. A deleted handle, or one of another type, is recorded as a failure and
    // left untouched. A live one is unregistered and then freed when takeHandle's unique_ptr goes
    // out of scope.
    guarded<void>([&] { deleteHandle(vector); });
}

} // namespace

// Pastes V into seven export names; for example, wn_vector_char yields wn_vector_char_new through
// wn_vector_char_delete. Expanded inside extern "C", these names get C linkage.
#define WN_C_VECTOR_EXPORTS(V)                                                                                         \
    WN_API V* V##_new(void) noexcept                                                                                   \
    {                                                                                                                  \
        return vectorNew<V>();                                                                                         \
    }                                                                                                                  \
    WN_API void V##_reserve(V* vector, size_t count) noexcept                                                          \
    {                                                                                                                  \
        vectorReserve(vector, count);                                                                                  \
    }                                                                                                                  \
    WN_API void V##_pushBack(V* vector, Element<V> value) noexcept                                                     \
    {                                                                                                                  \
        vectorPushBack(vector, value);                                                                                 \
    }                                                                                                                  \
    WN_API size_t V##_size(const V* vector) noexcept                                                                   \
    {                                                                                                                  \
        return vectorSize(vector);                                                                                     \
    }                                                                                                                  \
    WN_API const Element<V>* V##_dataArray(const V* vector) noexcept                                                   \
    {                                                                                                                  \
        return vectorData(vector);                                                                                     \
    }                                                                                                                  \
    WN_API Element<V>* V##_at(V* vector, size_t index) noexcept                                                        \
    {                                                                                                                  \
        return vectorAt(vector, index);                                                                                \
    }                                                                                                                  \
    WN_API void V##_delete(V* vector) noexcept                                                                         \
    {                                                                                                                  \
        vectorDelete(vector);                                                                                          \
    }

extern "C" {
// Each V needs a HandleName specialisation, because handleName<V> has no primary definition to
// fall back on.
WN_C_VECTOR_EXPORTS(wn_vector_wn_vec3)
WN_C_VECTOR_EXPORTS(wn_vector_size_t)
WN_C_VECTOR_EXPORTS(wn_vector_wn_frame_t)
WN_C_VECTOR_EXPORTS(wn_vector_wn_bool)
WN_C_VECTOR_EXPORTS(wn_vector_wn_ProjectedPin)
WN_C_VECTOR_EXPORTS(wn_vector_char)
WN_C_VECTOR_EXPORTS(wn_vector_wn_mat4x4)
} // extern "C"
