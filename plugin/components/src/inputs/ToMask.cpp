// Layer image to mask: one row function per host processor, each over its own band of rows.
#include "components/inputs/ToMask.h"

#include "ae/HostErrors.h"
#include "ae/SuitesProvider.h"
#include "ae/aegp/HostCall.h"
#include "utils/Exceptions.h"
#include "utils/StableReference.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace components::inputs {

namespace {

using Channel = MasksManager::Channel;
using ColorQuery = PF_Err (*)(PF_ProgPtr, PF_Pixel*, A_long*);

// A channel value scaled to 0..255, truncated toward zero; NaN and negatives give 0 and values above
// white 255, so an over-white pixel still masks.
A_u_char byteOf(float scaled)
{
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return static_cast<A_u_char>(scaled);
}

PF_Pixel toPixel8(const PF_Pixel8& p)
{
    return p;
}

PF_Pixel toPixel8(const PF_Pixel16& p)
{
    const auto deep = [](A_u_short v) { return byteOf((static_cast<float>(v) / 32768.0f) * 255.0f); };
    return PF_Pixel{deep(p.alpha), deep(p.red), deep(p.green), deep(p.blue)};
}

PF_Pixel toPixel8(const PF_PixelFloat& p)
{
    const auto real = [](A_FpShort v) { return byteOf(v * 255.0f); };
    return PF_Pixel{real(p.alpha), real(p.red), real(p.green), real(p.blue)};
}

// How a pixel becomes the mask byte: one of its bytes, or the low 8 bits of a colour query.
struct Extractor {
    A_u_char PF_Pixel::*byte = nullptr;
    ColorQuery query = nullptr;
};

Extractor extractorOf(Channel channel, const PF_ColorCallbacksSuite1& colors)
{
    switch (channel) {
    case Channel::RED:
        return {&PF_Pixel::red, nullptr};
    case Channel::GREEN:
        return {&PF_Pixel::green, nullptr};
    case Channel::BLUE:
        return {&PF_Pixel::blue, nullptr};
    case Channel::ALPHA:
        return {&PF_Pixel::alpha, nullptr};
    case Channel::LUMINANCE:
        return {nullptr, AE_SUITE_CALL(colors, Luminance)};
    case Channel::HUE:
        return {nullptr, AE_SUITE_CALL(colors, Hue)};
    case Channel::LIGHTNESS:
        return {nullptr, AE_SUITE_CALL(colors, Lightness)};
    case Channel::SATURATION:
        return {nullptr, AE_SUITE_CALL(colors, Saturation)};
    }
    throw utils::IllegalStateException("Invalid enum.");
}

enum class Depth { EIGHT, SIXTEEN, FLOAT };

Depth depthOf(PF_PixelFormat format)
{
    switch (format) {
    case PF_PixelFormat_ARGB32:
        return Depth::EIGHT;
    case PF_PixelFormat_ARGB64:
        return Depth::SIXTEEN;
    case PF_PixelFormat_ARGB128:
        return Depth::FLOAT;
    default:
        throw utils::IllegalStateException("Impossible branch");
    }
}

// The work the host's iteration shares out: call (index, count) converts the index-th of count bands
// of rows, the last band taking the remainder. Calls run at once on the host's threads; each writes
// only its own mask rows. The first failure is kept for the caller; later calls then stop early.
class MaskRows {
public:
    MaskRows(const PF_LayerDef& image, Depth depth, Extractor extractor, PF_ProgPtr effectRef, wn_img1b* mask)
        : pixels_(static_cast<const unsigned char*>(image.data)), rowBytes_(image.rowbytes), width_(image.width),
          height_(image.height), depth_(depth), extractor_(extractor), effectRef_(effectRef), mask_(mask)
    {}

    void run(A_long index, A_long count) noexcept
    {
        try {
            if (count <= 0 || index < 0 || index >= count) {
                throw utils::IllegalArgumentException("Chunk " + std::to_string(index) + " of " +
                                                      std::to_string(count) + " is no chunk.");
            }
            const A_long chunk = height_ / count;
            const A_long begin = index * chunk;
            const A_long end = index + 1 == count ? height_ : (index + 1) * chunk;
            switch (depth_) {
            case Depth::EIGHT:
                convert<PF_Pixel8>(begin, end);
                break;
            case Depth::SIXTEEN:
                convert<PF_Pixel16>(begin, end);
                break;
            case Depth::FLOAT:
                convert<PF_PixelFloat>(begin, end);
                break;
            }
        } catch (...) {
            keep(std::current_exception());
        }
    }

    void raiseFirstFailure()
    {
        std::lock_guard lock(mutex_);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    template <class Pixel>
    void convert(A_long begin, A_long end)
    {
        A_long scratch = 0; // the colour queries' answer, one per call
        for (A_long y = begin; y < end && !failed_.load(std::memory_order_relaxed); ++y) {
            const auto* row = reinterpret_cast<const Pixel*>(pixels_ + static_cast<std::ptrdiff_t>(y) * rowBytes_);
            const int maskRow = static_cast<int>(height_ - 1 - y);
            if (extractor_.byte) {
                for (A_long x = 0; x < width_; ++x) {
                    const PF_Pixel pixel = toPixel8(row[x]);
                    wn_img1b_set(mask_, maskRow, static_cast<int>(x), static_cast<char>(pixel.*extractor_.byte));
                }
            } else {
                for (A_long x = 0; x < width_; ++x) {
                    PF_Pixel pixel = toPixel8(row[x]);
                    ae::checkPFErr(extractor_.query(effectRef_, &pixel, &scratch));
                    wn_img1b_set(mask_, maskRow, static_cast<int>(x), static_cast<char>(scratch & 0xFF));
                }
            }
        }
    }

    void keep(std::exception_ptr failure) noexcept
    {
        std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = std::move(failure);
        }
        failed_.store(true, std::memory_order_relaxed);
    }

    const unsigned char* pixels_;
    std::ptrdiff_t rowBytes_;
    A_long width_;
    A_long height_;
    Depth depth_;
    Extractor extractor_;
    PF_ProgPtr effectRef_;
    wn_img1b* mask_;
    std::mutex mutex_;
    std::exception_ptr failure_;
    std::atomic<bool> failed_{false};
};

// What the host calls: the thread index picks the band, the iteration count is the band count. It
// never reports an error to the host; the row function keeps it for the caller.
PF_Err maskRowsEntry(void* refcon, A_long thread, A_long, A_long iterations) noexcept
{
    try {
        utils::resolveStableReference<MaskRows>(refcon)->run(thread, iterations);
    } catch (...) {
        // Only a foreign reference gets here; it has no row function to keep the failure in.
    }
    return PF_Err_NONE;
}

} // namespace

std::optional<corvane::wn::LoadedMask> toMask(const ae::InData& inData, const PF_LayerDef& image,
                                              MasksManager::Channel channel, const utils::Lifetime& lifetime)
{
    if (!image.data) {
        return std::nullopt;
    }
    corvane::wn::LoadedMask mask(image.width, image.height, lifetime);
    if (!mask.image()) {
        // The core's reason is in the log already.
        throw utils::IllegalStateException("The core made no mask image.");
    }
    utils::withTemporaryLifetime([&](const utils::Lifetime& local) {
        ae::SuitesProvider suites(inData.picaBasicP(), local);
        const Extractor extractor = extractorOf(channel, suites.pfColorCallbacksSuite1());
        PF_PixelFormat format = 0;
        ae::checkPFErr(AE_SUITE_CALL(suites.pfWorldSuite2(), get_pixel_format)(&image, &format));
        const auto rows =
            std::make_shared<MaskRows>(image, depthOf(format), extractor, inData.effectRef(), mask.image());
        void* const reference = local
                                    .allocate([&] { return utils::newStableReference(rows); },
                                              [](void* r) { utils::disposeStableReference(r); })
                                    .resource();
        const PF_UtilCallbacks* callbacks = inData.record()->utils;
        if (!callbacks || !callbacks->iterate_generic) {
            throw utils::NullReferenceException("Required value was null.");
        }
        ae::checkPFErr(callbacks->iterate_generic(-1, reference, &maskRowsEntry));
        rows->raiseFirstFailure();
    });
    return mask;
}

} // namespace components::inputs
