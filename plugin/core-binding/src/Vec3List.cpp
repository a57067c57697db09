// Point lists of the core.
#include "corvane/wn/Vec3List.h"

#include "corvane/wn/Errors.h"

namespace corvane::wn {

Vec3List::Vec3List(wn_vector_wn_vec3* vector, const utils::Lifetime& lifetime) : impl_(vector)
{
    // Deferred first, so that the list is deleted whichever read below fails.
    try {
        lifetime.defer([vector] {
            wn_vector_wn_vec3_delete(vector);
            toCorvaneCException();
        });
    } catch (...) {
        wn_vector_wn_vec3_delete(vector);
        throw;
    }
    size_ = static_cast<std::int32_t>(toCorvaneCException(wn_vector_wn_vec3_size(vector)));
    data_ = toCorvaneCException(wn_vector_wn_vec3_dataArray(vector));
}

std::optional<NonEmptyVec3List> Vec3List::asNonEmpty() const
{
    if (size_ <= 0) {
        return std::nullopt;
    }
    if (!data_) {
        throw utils::NullReferenceException();
    }
    return NonEmptyVec3List(data_, size_);
}

} // namespace corvane::wn
