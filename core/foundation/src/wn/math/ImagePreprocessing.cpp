// Colour conversion, contrast boost and clamping of input frames, and the whole chain that makes
// the detection image.
#include "wn/math/ImagePreprocessing.h"

#include "ParallelRows.h"
#include "wn/math/detail/Clahe.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace wn::math {

namespace {

// Parameters of the detection image.
constexpr float DOG_GAIN = 10.0f;
constexpr double CLAHE_CLIP_LIMIT = 3.0;
constexpr int CLAHE_TILE_SIZE = 90;
constexpr int CLAHE_BINS = 3333;
static_assert(CLAHE_BINS - 1 <= INT16_MAX, "quantised levels are packed with signed saturation");
// Rows per job of the sRGB decoding, at least: one power per channel makes it the costliest stage.
constexpr unsigned long MIN_SRGB_ROWS_PER_JOB = 64;
// Rows per job of the cheaper stages: gray conversion and the blurs of the contrast boost.
constexpr unsigned long MIN_ROWS_PER_JOB = 128;
// Rows per job of the blend of the equalisation's tables.
constexpr unsigned long MIN_BLEND_ROWS_PER_JOB = 64;
// Rows the 11x11 blur of the contrast boost reads beyond the rows it writes.
constexpr int COARSE_BLUR_REACH = 5;
// Rows of gray the boost of a row reads around it: the 5x5 blur's reach beyond the coarse one's.
constexpr int BOOST_REACH = COARSE_BLUR_REACH + 2;
// Rows of the boost finished at a time: a whole row of tiles of a usual frame, as every blur call
// has a cost of its own.
constexpr int STRIP_ROWS = 128;
// Rows of colour decoded at a time, into storage that stays in cache.
constexpr int DECODED_ROWS = 16;
// Frames whose storage is kept for the next ones.
constexpr std::size_t KEPT_FRAME_BUFFERS = 4;

float sRgbToLinear(float c)
{
    return c <= 0.04045f ? c * 0.07739938f : std::pow(c * 0.94786733f + 0.0521327f, 2.4f);
}

// sRGB decoding that remembers recent powers by the input's bits: frames from 8- to 12-bit footage
// repeat few values, and the power is by far the costliest step. The results are the power's own.
class SRgbDecoder {
public:
    float operator()(float c)
    {
        if (c <= 0.04045f) {
            return c * 0.07739938f;
        }
        const auto bits = std::bit_cast<std::uint32_t>(c);
        Entry& entry = entries[(bits * 0x9E3779B1u) >> (32 - SLOT_BITS)];
        if (entry.bits != bits) {
            entry.bits = bits;
            entry.value = sRgbToLinear(c);
        }
        return entry.value;
    }

private:
    static constexpr int SLOT_BITS = 12;
    // Bits 0 (the value 0) decode without the power, so an unused entry never matches.
    struct Entry {
        std::uint32_t bits = 0;
        float value = 0.0f;
    };
    std::array<Entry, std::size_t(1) << SLOT_BITS> entries{};
};

cv::Mat_<float> const& grayWeights()
{
    static const cv::Mat_<float> weights =
        (cv::Mat_<float>(1, 3) << RGB_TO_GRAY_COEFFS[0], RGB_TO_GRAY_COEFFS[1], RGB_TO_GRAY_COEFFS[2]);
    return weights;
}

void decodeRows(cv::Mat_<cv::Vec3f> const& in, cv::Mat_<cv::Vec3f>& out, int begin, int end, int outOffset)
{
    thread_local SRgbDecoder decode;
    for (int y = begin; y < end; ++y) {
        const cv::Vec3f* source = in[y];
        cv::Vec3f* target = out[y - outOffset];
        for (int x = 0; x < in.cols; ++x) {
            for (int c = 0; c < 3; ++c) {
                target[x][c] = decode(source[x][c]);
            }
        }
    }
}

// A matrix of exactly rows x cols over reused storage. Exactly: OpenCV's filters take a matrix's
// whole allocation for the image around it, so a view into larger storage would blur its rows with
// stale ones.
template <class T>
cv::Mat_<T> matrixOver(std::vector<T>& storage, int rows, int cols)
{
    const std::size_t size = std::size_t(rows) * std::size_t(cols);
    if (storage.size() < size) {
        storage.resize(size);
    }
    return cv::Mat_<T>(rows, cols, storage.data());
}

// Storage of one frame's preparation, reused by the next frames: new storage costs a page fault per
// page touched.
struct FrameBuffers {
    std::vector<float> gray;
    std::vector<std::uint16_t> quantised;
    std::vector<float> lookup;
};

// Storage of one job over a band of rows, kept by each thread.
struct BandBuffers {
    std::vector<cv::Vec3f> decoded;
    std::vector<float> gray;
    std::vector<float> fine;
    std::vector<float> coarse;
    std::vector<float> base;
    std::vector<std::int32_t> histograms;
};

BandBuffers& bandBuffers()
{
    thread_local BandBuffers buffers;
    return buffers;
}

// Frame storage lent to concurrent preparations and kept for the next ones, up to a few frames.
class FrameBufferPool {
public:
    std::unique_ptr<FrameBuffers> take()
    {
        std::lock_guard lock(mutex);
        if (idle.empty()) {
            return std::make_unique<FrameBuffers>();
        }
        std::unique_ptr<FrameBuffers> buffers = std::move(idle.back());
        idle.pop_back();
        return buffers;
    }

    void giveBack(std::unique_ptr<FrameBuffers> buffers)
    {
        std::lock_guard lock(mutex);
        if (idle.size() < KEPT_FRAME_BUFFERS) {
            idle.push_back(std::move(buffers));
        }
    }

private:
    std::mutex mutex;
    std::vector<std::unique_ptr<FrameBuffers>> idle;
};

FrameBufferPool& frameBufferPool()
{
    static FrameBufferPool pool;
    return pool;
}

class BorrowedFrameBuffers {
public:
    BorrowedFrameBuffers() : buffers(frameBufferPool().take()) {}
    ~BorrowedFrameBuffers() { frameBufferPool().giveBack(std::move(buffers)); }
    BorrowedFrameBuffers(BorrowedFrameBuffers const&) = delete;
    BorrowedFrameBuffers& operator=(BorrowedFrameBuffers const&) = delete;

    FrameBuffers& operator*() const { return *buffers; }

private:
    std::unique_ptr<FrameBuffers> buffers;
};

// One row of the boosted image, clamped to [0, 1] and quantised to the equalisation's levels with
// OpenCV's rounding: level = round((base + gain · (fine - coarse)) clamped · (bins - 1)), and a NaN
// becomes level 0 as OpenCV's conversion makes it.
void boostClampQuantise(const float* base, const float* fine, const float* coarse, int cols, std::uint16_t* level)
{
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(DOG_GAIN);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(float(CLAHE_BINS - 1));
    auto levels = [&](__m128 b, __m128 f, __m128 c) {
        const __m128 boosted = _mm_add_ps(b, _mm_mul_ps(gain, _mm_sub_ps(f, c)));
        // The maximum takes its second operand for a NaN.
        const __m128 clamped = _mm_min_ps(_mm_max_ps(boosted, zero), one);
        return _mm_cvtps_epi32(_mm_mul_ps(clamped, scale));
    };
    int x = 0;
    for (; x + 8 <= cols; x += 8) {
        const __m128i low = levels(_mm_loadu_ps(base + x), _mm_loadu_ps(fine + x), _mm_loadu_ps(coarse + x));
        const __m128i high =
            levels(_mm_loadu_ps(base + x + 4), _mm_loadu_ps(fine + x + 4), _mm_loadu_ps(coarse + x + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(level + x), _mm_packs_epi32(low, high));
    }
    for (; x < cols; ++x) {
        level[x] =
            std::uint16_t(_mm_cvtsi128_si32(levels(_mm_set_ss(base[x]), _mm_set_ss(fine[x]), _mm_set_ss(coarse[x]))));
    }
#else
    for (int x = 0; x < cols; ++x) {
        const float boosted = base[x] + DOG_GAIN * (fine[x] - coarse[x]);
        const float clamped = boosted > 0.0f ? std::min(boosted, 1.0f) : 0.0f;
        level[x] = cv::saturate_cast<std::uint16_t>(clamped * float(CLAHE_BINS - 1));
    }
#endif
}

// The gray frame a detection image is made of: the frame itself, or a linear colour frame that
// each job converts over the rows it reads. The conversion is per pixel, so a row converted by a
// job equals the row of the whole frame's conversion; converted where it is read, it is still in
// cache, and no pass over the whole frame has to end before the jobs start.
struct GraySource {
    cv::Mat_<float> gray; // the gray frame, or empty
    cv::Mat_<cv::Vec3f> colour; // the linear colour frame when `gray` is empty

    int rows() const { return gray.empty() ? colour.rows : gray.rows; }
    int cols() const { return gray.empty() ? colour.cols : gray.cols; }
};

// Gray rows [begin, end) of the source and the frame row of its first row. Blurs of a view take
// the matrix's whole allocation for the image around it: a converted band is an exact matrix,
// so its edges mirror as the frame's own edges do, and a caller reads only rows whose blurs stay
// inside it unless that edge is the frame's.
std::pair<cv::Mat_<float>, int> grayRows(GraySource const& source, int begin, int end, std::vector<float>& storage)
{
    if (!source.gray.empty()) {
        return {source.gray, 0};
    }
    cv::Mat_<float> band = matrixOver(storage, end - begin, source.cols());
    cv::transform(source.colour.rowRange(begin, end), band, grayWeights());
    return {band, begin};
}

// Boosts, clamps and quantises the rows of one row of tiles, counts them and builds the tiles'
// lookup tables. The blurs read the gray image around the rows, so each row gets the whole image's
// result.
void prepareTileRow(GraySource const& source, detail::ClaheGrid const& grid, int tileY,
                    cv::Mat_<std::uint16_t>& quantised, float* rowLookup)
{
    BandBuffers& band = bandBuffers();
    const int rows = source.rows();
    const int cols = source.cols();
    const std::size_t tableRowSize = std::size_t(grid.tilesX) * std::size_t(CLAHE_BINS);
    band.histograms.assign(tableRowSize, 0);
    const int begin = std::min(tileY * grid.tileHeight, rows);
    const int end = std::min(begin + grid.tileHeight, rows);
    if (begin < end) {
        const auto [gray, grayBegin] =
            grayRows(source, std::max(0, begin - BOOST_REACH), std::min(rows, end + BOOST_REACH), band.gray);
        const int fineBegin = std::max(0, begin - COARSE_BLUR_REACH);
        const int fineEnd = std::min(rows, end + COARSE_BLUR_REACH);
        cv::Mat_<float> fine = matrixOver(band.fine, fineEnd - fineBegin, cols);
        cv::GaussianBlur(gray.rowRange(fineBegin - grayBegin, fineEnd - grayBegin), fine, cv::Size(5, 5), 0);
        for (int stripBegin = begin; stripBegin < end; stripBegin += STRIP_ROWS) {
            const int stripEnd = std::min(stripBegin + STRIP_ROWS, end);
            const int stripRows = stripEnd - stripBegin;
            cv::Mat_<float> coarse = matrixOver(band.coarse, stripRows, cols);
            cv::GaussianBlur(fine.rowRange(stripBegin - fineBegin, stripEnd - fineBegin), coarse, cv::Size(11, 11), 0);
            cv::Mat_<float> base = matrixOver(band.base, stripRows, cols);
            cv::GaussianBlur(gray.rowRange(stripBegin - grayBegin, stripEnd - grayBegin), base, cv::Size(3, 3), 0);
            for (int y = stripBegin; y < stripEnd; ++y) {
                std::uint16_t* level = quantised[y];
                boostClampQuantise(base[y - stripBegin], fine[y - fineBegin], coarse[y - stripBegin], cols, level);
                detail::countRow(level, cols, grid, CLAHE_BINS, band.histograms.data());
            }
        }
    }
    detail::tileRowLookup(band.histograms.data(), grid, CLAHE_BINS, rowLookup);
}

// Whether a frame of this size is equalised.
bool equalised(cv::Mat const& image)
{
    return image.rows >= detail::MIN_EQUALIZED_SIDE && image.cols >= detail::MIN_EQUALIZED_SIDE;
}

// The detection image of a frame too small to equalise: boost, clamp and 8-bit conversion (an
// empty image gets OpenCV's own error from the blurs).
cv::Mat_<uchar> unequalisedDetectionImage(cv::Mat_<float> const& gray)
{
    cv::Mat_<float> boosted;
    enhanceContrastWithDog(gray, boosted, DOG_GAIN, true);
    truncate(boosted, boosted);
    cv::Mat_<uchar> result;
    boosted.convertTo(result, CV_8U, 255.0);
    return result;
}

// The detection image of a frame that is equalised: boost, clamp, equalisation and 8-bit conversion.
cv::Mat_<uchar> detectionImage(GraySource const& source, FrameBuffers& buffers)
{
    const int rows = source.rows();
    const int cols = source.cols();
    const detail::ClaheGrid grid =
        detail::claheGrid(rows, cols, CLAHE_CLIP_LIMIT, CLAHE_TILE_SIZE, CLAHE_TILE_SIZE, CLAHE_BINS);
    cv::Mat_<std::uint16_t> quantised = matrixOver(buffers.quantised, rows, cols);
    const std::size_t tableRowSize = std::size_t(grid.tilesX) * std::size_t(CLAHE_BINS);
    buffers.lookup.resize(std::size_t(grid.tilesY) * tableRowSize);
    float* lookup = buffers.lookup.data();
    // One job owns whole tile rows, so no two jobs touch the same histogram.
    detail::parallelRows(std::size_t(grid.tilesY), 1, [&](unsigned long begin, unsigned long end) {
        for (int tileY = int(begin); tileY < int(end); ++tileY) {
            prepareTileRow(source, grid, tileY, quantised, lookup + std::size_t(tileY) * tableRowSize);
        }
    });
    const detail::ClaheBlender blender(grid, CLAHE_BINS, rows, cols);
    cv::Mat_<uchar> result(rows, cols);
    detail::parallelRows(std::size_t(rows), MIN_BLEND_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        blender.blendRows(quantised, lookup, int(begin), int(end), result);
    });
    return result;
}

// The detection image of a gray frame.
cv::Mat_<uchar> detectionImageOfGray(cv::Mat_<float> const& gray)
{
    if (!equalised(gray)) {
        return unequalisedDetectionImage(gray);
    }
    BorrowedFrameBuffers buffers;
    return detectionImage(GraySource{gray, {}}, *buffers);
}

// The detection image of a colour frame, linear or sRGB-encoded.
cv::Mat_<uchar> detectionImageOfColour(cv::Mat_<cv::Vec3f> const& colour, bool srgb)
{
    if (colour.empty() || (!srgb && !equalised(colour))) {
        cv::Mat_<float> gray;
        rgbToGrayLinear(colour, gray); // OpenCV's own error for an empty image
        return unequalisedDetectionImage(gray);
    }
    BorrowedFrameBuffers buffers;
    if (!srgb) {
        return detectionImage(GraySource{{}, colour}, *buffers);
    }
    cv::Mat_<float> gray = matrixOver((*buffers).gray, colour.rows, colour.cols);
    // Decoded a strip at a time into the job's own storage, then converted to gray from there.
    detail::parallelRows(std::size_t(colour.rows), MIN_SRGB_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        BandBuffers& band = bandBuffers();
        for (int stripBegin = int(begin); stripBegin < int(end); stripBegin += DECODED_ROWS) {
            const int stripEnd = std::min(stripBegin + DECODED_ROWS, int(end));
            cv::Mat_<cv::Vec3f> decoded = matrixOver(band.decoded, stripEnd - stripBegin, colour.cols);
            decodeRows(colour, decoded, stripBegin, stripEnd, stripBegin);
            cv::Mat_<float> strip = gray.rowRange(stripBegin, stripEnd);
            cv::transform(decoded, strip, grayWeights());
        }
    });
    if (!equalised(gray)) {
        return unequalisedDetectionImage(gray);
    }
    return detectionImage(GraySource{gray, {}}, *buffers);
}

} // namespace

cv::Mat_<uchar> preprocessInputImageForPrecalc(cv::Mat const& image, ImageInputMode mode)
{
    switch (mode) {
    case ImageInputMode::LINEAR_RGB:
        return detectionImageOfColour(cv::Mat_<cv::Vec3f>(image), false);
    case ImageInputMode::SRGB:
        return detectionImageOfColour(cv::Mat_<cv::Vec3f>(image), true);
    case ImageInputMode::GRAYSCALE:
        return detectionImageOfGray(cv::Mat_<float>(image));
    }
    return {};
}

void sRgbToLinear(cv::Mat_<cv::Vec3f> const& in, cv::Mat_<cv::Vec3f>& out)
{
    if (out.size() != in.size()) {
        out.create(in.size());
    }
    detail::parallelRows(std::size_t(in.rows), MIN_SRGB_ROWS_PER_JOB,
                         [&](unsigned long begin, unsigned long end) { decodeRows(in, out, int(begin), int(end), 0); });
}

void rgbToGrayLinear(cv::Mat_<cv::Vec3f> const& in, cv::Mat_<float>& out)
{
    if (in.empty()) {
        cv::transform(in, out, grayWeights()); // OpenCV's own error for an empty image
        return;
    }
    if (out.size() != in.size()) {
        out.create(in.size());
    }
    detail::parallelRows(std::size_t(in.rows), MIN_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        cv::Mat_<float> band = out.rowRange(int(begin), int(end));
        cv::transform(in.rowRange(int(begin), int(end)), band, grayWeights());
    });
}

void enhanceContrastWithDog(cv::Mat_<float> const& in, cv::Mat_<float>& out, float gain, bool blurFirst)
{
    // Bands of rows are blurred in parallel through views of the whole image: OpenCV reads the rows
    // beyond a view's edges from the image itself, so every band gets the whole image's result.
    if (in.empty()) {
        cv::GaussianBlur(in, out, cv::Size(5, 5), 0); // OpenCV's own error for an empty image
        return;
    }
    cv::Mat_<float> fine(in.size());
    detail::parallelRows(std::size_t(in.rows), MIN_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        cv::Mat_<float> band = fine.rowRange(int(begin), int(end));
        cv::GaussianBlur(in.rowRange(int(begin), int(end)), band, cv::Size(5, 5), 0);
    });
    // Other bands still read `in` while one writes its result: an `out` sharing `in`'s pixels gets
    // a matrix of its own.
    cv::Mat_<float> result;
    if (out.size() == in.size() && out.data != in.data) {
        result = out;
    } else {
        result.create(in.size());
    }
    detail::parallelRows(std::size_t(in.rows), MIN_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        const cv::Range rows{int(begin), int(end)};
        cv::Mat_<float> coarse;
        cv::GaussianBlur(fine.rowRange(rows), coarse, cv::Size(11, 11), 0);
        cv::Mat_<float> base;
        if (blurFirst) {
            cv::GaussianBlur(in.rowRange(rows), base, cv::Size(3, 3), 0);
        } else {
            base = in.rowRange(rows);
        }
        for (int y = 0; y < rows.size(); ++y) {
            const float* b = base[y];
            const float* f = fine[rows.start + y];
            const float* c = coarse[y];
            float* target = result[rows.start + y];
            for (int x = 0; x < in.cols; ++x) {
                target[x] = b[x] + gain * (f[x] - c[x]);
            }
        }
    });
    out = result;
}

void truncate(cv::Mat_<float> const& in, cv::Mat_<float>& out)
{
    out.create(in.size());
    for (int y = 0; y < in.rows; ++y) {
        const float* source = in[y];
        float* target = out[y];
        for (int x = 0; x < in.cols; ++x) {
            // Cap at 1, then floor at 0 by capping the negation: NaN passes through both.
            const float capped = source[x] > 1.0f ? 1.0f : source[x];
            const float negated = -capped;
            target[x] = -(negated > 0.0f ? 0.0f : negated);
        }
    }
}

bool containsAbnormalValues(cv::Mat_<cv::Vec3f> const& image)
{
    for (int y = 0; y < image.rows; ++y) {
        const cv::Vec3f* pixel = image[y];
        for (int x = 0; x < image.cols; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (pixel[x][c] > 1.0f || pixel[x][c] < 0.0f) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace wn::math
