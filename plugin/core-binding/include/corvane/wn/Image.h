// A float RGB image of the core library, handed from the plug-in to the core. Whoever receives an
// Image owns the native image; the core frees the images it is handed.
#pragma once

#include "corvane/wn.h"

#include <utility>

namespace corvane::wn {

class Image {
public:
    explicit Image(wn_img3f* native) : native_(native) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept : native_(std::exchange(other.native_, nullptr)) {}
    Image& operator=(Image&& other) noexcept
    {
        native_ = std::exchange(other.native_, nullptr);
        return *this;
    }

    wn_img3f* native() const { return native_; }
    // Hands the native image on; the Image holds nothing afterwards.
    wn_img3f* release() { return std::exchange(native_, nullptr); }

private:
    wn_img3f* native_;
};

} // namespace corvane::wn
