// A float RGB image of the core library, handed from the plug-in to the core. Whoever receives an
// Image owns the native image; the core frees the images it is handed, and an Image dropped before it
// was handed on frees its own.
#pragma once

#include "corvane/wn.h"
#include "utils/HashCode.h"

#include <cstdint>
#include <string>
#include <utility>

namespace corvane::wn {

class Image {
public:
    explicit Image(wn_img3f* pointer) : pointer_(pointer) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Image& operator=(Image&& other) noexcept
    {
        if (this != &other) {
            free();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ~Image() { free(); }

    wn_img3f* pointer() const { return pointer_; }
    wn_img3f* native() const { return pointer_; }
    // Hands the native image on; the Image holds nothing afterwards.
    wn_img3f* release() { return std::exchange(pointer_, nullptr); }

    // Equal and hashed by the address held.
    friend bool operator==(const Image& x, const Image& y) { return x.pointer_ == y.pointer_; }
    std::int32_t hashCode() const;
    // "Image(pointer=0x…)".
    std::string toString() const;

private:
    void free() noexcept;

    wn_img3f* pointer_;
};

} // namespace corvane::wn

template <>
struct std::hash<corvane::wn::Image> : utils::HashCodeHasher {};
