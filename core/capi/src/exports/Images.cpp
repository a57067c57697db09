// Float RGB images and 8-bit masks over OpenCV matrices.
#include "frame/Frame.h"
#include "values/ValueHandles.h"

#include <opencv2/core.hpp>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

using namespace wn::c::detail;

namespace {

// Maps each image handle type to its pixel type and OpenCV element type: CV_32FC3 is three floats,
// matching the three floats of wn_vec3, and CV_8UC1 is one byte, matching char.
template <class Image>
struct PixelOf;
template <>
struct PixelOf<wn_img3f> {
    using type = wn_vec3;
    static constexpr int matType = CV_32FC3;
};
template <>
struct PixelOf<wn_img1b> {
    using type = char;
    static constexpr int matType = CV_8UC1;
};

template <class Image>
using Pixel = typename PixelOf<Image>::type;

// A matrix with storage for every pixel. OpenCV computes the byte count of a huge image modulo 2^64:
// 842443544 x 1824726041 float RGB pixels would get 32 bytes.
template <class Image>
cv::Mat imageMat(std::size_t width, std::size_t height)
{
    // cv::Mat takes rows and columns as int, so each side is limited to INT_MAX before any cast.
    if (width > INT_MAX || height > INT_MAX)
        throw std::invalid_argument("An image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels has a side longer than " + std::to_string(INT_MAX) + " pixels.");
    // For nonzero height, width x pixel size x height exceeds SIZE_MAX exactly when width x pixel
    // size exceeds SIZE_MAX / height (integer division). The left product cannot overflow, since
    // width is at most INT_MAX and a pixel is at most 12 bytes. For example, INT_MAX x INT_MAX
    // float RGB gives about 2.6e10 against about 8.6e9, so it fails. A zero height skips the test
    // and its division by zero.
    if (height != 0 && width * sizeof(Pixel<Image>) > SIZE_MAX / height)
        throw std::length_error("An image of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels does not fit in memory.");
    // Both casts are exact after the INT_MAX test.
    return cv::Mat(static_cast<int>(height), static_cast<int>(width), PixelOf<Image>::matType);
}

// A negative side is refused by OpenCV's own assertion, whose text the caller gets.
template <class Image>
Image* imageNew(int width, int height)
{
    return guarded<Image*>([&] {
        if (width < 0 || height < 0)
            return newHandle<Image>(cv::Mat(height, width, PixelOf<Image>::matType));
        // The sides are non-negative on this path, so they widen to size_t without change.
        return newHandle<Image>(imageMat<Image>(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
    });
}

// Copies row by row: pixel (r, c) is data[r * width + c].
template <class Image>
Image* imageFromData(std::size_t width, std::size_t height, Pixel<Image> const* data)
{
    return guarded<Image*>([&] {
        cv::Mat mat = imageMat<Image>(width, height);
        // This cannot overflow, because imageMat has already bounded width x pixel size.
        const std::size_t rowBytes = width * sizeof(Pixel<Image>);
        // Data may be null only when the image has no pixels; otherwise nonNull makes a null
        // pointer fail before any copy.
        if (rowBytes != 0 && height != 0) {
            nonNull(data, "data");
            // The source rows are packed width pixels apart while mat.ptr(r) gives each
            // destination row's start; for example, with width 4, row 2 comes from data[8] to
            // data[11].
            for (std::size_t r = 0; r < height; ++r)
                std::memcpy(mat.ptr(static_cast<int>(r)), data + r * width, rowBytes);
        }
        return newHandle<Image>(std::move(mat));
    });
}

// One address computation, no test: hosts read and write images pixel by pixel.
template <class Image>
auto& pixel(Image* image, int row, int column)
{
    // remove_const lets a const image find its PixelOf specialization. Neither row nor column is
    // checked, and neither is the handle.
    return image->mat.template ptr<Pixel<std::remove_const_t<Image>>>(row)[column];
}

template <class Image>
void imageDelete(Image* image)
{
    // Both image types share this deletion, which accepts null.
    guarded<void>([&] { deleteHandle(image); });
}

} // namespace

extern "C" {

WN_API wn_img3f* wn_img3f_new(int width, int height) noexcept
{
    return imageNew<wn_img3f>(width, height);
}

WN_API wn_img3f* wn_img3f_from_data(size_t width, size_t height, const wn_vec3* data) noexcept
{
    return imageFromData<wn_img3f>(width, height, data);
}

WN_API size_t wn_img3f_width(const wn_img3f* image) noexcept
{
    // OpenCV's columns are the image width, and its rows, below, are the height.
    return guarded<size_t>([&] { return static_cast<size_t>(handle(image).mat.cols); });
}

WN_API size_t wn_img3f_height(const wn_img3f* image) noexcept
{
    return guarded<size_t>([&] { return static_cast<size_t>(handle(image).mat.rows); });
}

WN_API wn_vec3 wn_img3f_get(const wn_img3f* image, int row, int column) noexcept
{
    // Returns the pixel by value, with no handle or bounds test.
    return pixel(image, row, column);
}

WN_API void wn_img3f_set(wn_img3f* image, int row, int column, wn_vec3 value) noexcept
{
    pixel(image, row, column) = value;
}

WN_API void wn_img3f_setRow(wn_img3f* image, int row, const wn_vec3* values) noexcept
{
    guarded<void>([&] {
        cv::Mat& mat = handle(image).mat;
        // The row is tested against the matrix before any address is formed, unlike the pixel get
        // and set.
        if (row < 0 || row >= mat.rows)
            throw std::out_of_range("Row " + std::to_string(row) + " lies outside the image of " +
                                    std::to_string(mat.rows) + " rows.");
        // A zero-width image copies nothing and returns before the null test, so values may be
        // null there.
        if (mat.cols == 0)
            return;
        // Exactly cols pixels are read, so values must hold at least width elements.
        std::memcpy(mat.ptr(row), nonNull(values, "values"), static_cast<std::size_t>(mat.cols) * sizeof(wn_vec3));
    });
}

WN_API void wn_img3f_delete(wn_img3f* image) noexcept
{
    imageDelete(image);
}

WN_API wn_img1b* wn_img1b_new(int width, int height) noexcept
{
    return imageNew<wn_img1b>(width, height);
}

WN_API wn_img1b* wn_img1b_from_data(size_t width, size_t height, const char* data) noexcept
{
    return imageFromData<wn_img1b>(width, height, data);
}

WN_API char wn_img1b_get(const wn_img1b* image, int row, int column) noexcept
{
    return pixel(image, row, column);
}

WN_API void wn_img1b_set(wn_img1b* image, int row, int column, char value) noexcept
{
    pixel(image, row, column) = value;
}

WN_API void wn_img1b_delete(wn_img1b* image) noexcept
{
    imageDelete(image);
}

} // extern "C"
