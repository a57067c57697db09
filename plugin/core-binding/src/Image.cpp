// Float RGB images handed to the core.
#include "corvane/wn/Image.h"

#include "AddressText.h"
#include "utils/RecordText.h"

namespace corvane::wn {

// The hash is taken from the address held in pointer_, not from the pixels, so two wrappers over
// the same core image hash alike.
std::int32_t Image::hashCode() const
{
    return detail::addressHashCode(pointer_);
}

std::string Image::toString() const
{
    // The text shows only the held address, as formatted by addressText.
    return utils::RecordText("Image").field("pointer", detail::addressText(pointer_)).str();
}

void Image::free() noexcept
{
    if (pointer_) {
        // std::exchange clears pointer_ before the delete runs, so a second free() finds null and
        // deletes nothing.
        wn_img3f_delete(std::exchange(pointer_, nullptr));
    }
}

} // namespace corvane::wn
