// The geometry, camera, frame and mask inputs of a core tracker as C callback structs.
#include "corvane/wn/TrackerInputs.h"

#include "CallbackStruct.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Safe.h"
#include "corvane/wn/Values.h"

#include <utility>

namespace corvane::wn {

namespace {

// A first field of 0 marks "no hash"; the callbacks answer this when the input has nothing or
// fails.
constexpr wn_optional_wn_hash_t ABSENT_HASH{0, 0};

wn_optional_wn_hash_t toWnOptionalHash(const std::optional<utils::Hash>& hash)
{
    // A present hash goes out with the flag 1 and its value; an empty optional gives ABSENT_HASH.
    return hash ? wn_optional_wn_hash_t{1, hash->hash} : ABSENT_HASH;
}

wn_mat4x4 identity()
{
    // The fallback answer of the camera callbacks, so a failing projection or view still hands the
    // core a usable matrix.
    return toWnMat4(math::Mat4F::IDENTITY);
}

// Runs `load` on a lifetime of its own and hands the mask's image to the core. The lifetime ends on
// every path, so whatever else `load` tied to it is released; the image taken out is no longer the
// mask's to free.
wn_LoadedMask loadMask(Mask2DInput& input, utils::Frame frame)
{
    // Each load gets its own lifetime, which is ended below on every path; ending it runs the
    // LoadedMask slot's deleter among whatever else load tied to it.
    utils::LifetimeDefinition call;
    wn_img1b* image = nullptr;
    try {
        const std::optional<LoadedMask> mask = input.load(frame, call.lifetime());
        // The image is taken before the lifetime ends; otherwise the slot's deleter would free it
        // on terminate and the core would get a freed pointer.
        image = mask ? mask->takeImage() : nullptr;
        // Terminating can itself throw; the catch then finds the image already taken and frees it,
        // since no one else owns it any more.
        call.terminate();
    } catch (...) {
        // Non-null only when the failure came after takeImage, that is from terminate.
        if (image) {
            wn_img1b_delete(image);
        }
        // When load threw, the lifetime is still open and is ended here; a second failure from
        // terminate is swallowed so the first one is rethrown.
        if (!call.lifetime().isTerminated()) {
            try {
                call.terminate();
            } catch (...) {
                // The load's failure is the one to report.
            }
        }
        // The rethrown failure reaches guardedCallback in load2DMaskAt, which answers an empty
        // mask.
        throw;
    }
    // A null image, from an absent mask, reaches the core as no mask.
    return wn_LoadedMask{image, 0};
}

} // namespace

// The image pointer sits in a shared slot so that takeImage can clear it; the deleter then finds
// null and leaves the taken image alone.
LoadedMask::LoadedMask(std::int32_t width, std::int32_t height, const utils::Lifetime& lifetime)
    : slot_(lifetime.allocate(
          [width, height] {
              wn_img1b* image = wn_img1b_new(width, height);
              // The slot then holds null, so takeImage answers null and the core gets no mask.
              if (!image) {
                  // No mask then; the core's reason is logged now instead of surfacing in a later call.
                  logPendingCoreError("wn_img1b_new");
              }
              return std::make_shared<wn_img1b*>(image);
          },
          [](const std::shared_ptr<wn_img1b*>& slot) {
              // Only an image still in the slot is freed, and the slot is cleared as it is.
              if (*slot) {
                  wn_img1b_delete(std::exchange(*slot, nullptr));
              }
          }))
{}

wn_img1b* LoadedMask::takeImage() const
{
    // Hands the pointer out and leaves null behind, so a second call returns null and the
    // lifetime's deleter frees nothing.
    return std::exchange(*slot_.resource(), nullptr);
}

wn_GeoInput* toWnGeoInput(const std::shared_ptr<GeoInput>& input, const utils::Lifetime& lifetime)
{
    // Every callback reads the GeoInput back from its data pointer and runs inside
    // guardedCallback, so a throwing input gives the default answer instead of an exception
    // crossing into C.
    return detail::allocateCallbackStruct<wn_GeoInput>(lifetime, input, [](wn_GeoInput& s) {
        // Calls geo() again rather than sharing a result with the geo callback, so the hash and
        // the geometry come from separate queries.
        s.geoHash = [](void* data) noexcept {
            return guardedCallback(ABSENT_HASH, [data] {
                const std::optional<Geo> geo = detail::toImpl<GeoInput>(data)->geo();
                return geo ? wn_optional_wn_hash_t{1, geo->geometryHash().hash} : ABSENT_HASH;
            });
        };
        s.geo = [](void* data) noexcept {
            return guardedCallback(static_cast<wn_Geo*>(nullptr), [data]() -> wn_Geo* {
                const std::optional<Geo> geo = detail::toImpl<GeoInput>(data)->geo();
                return geo ? geo->toImplPointer() : nullptr;
            });
        };
    });
}

wn_ImageInput* toWnImageInput(const std::shared_ptr<ImageInput>& input, const utils::Lifetime& lifetime)
{
    return detail::allocateCallbackStruct<wn_ImageInput>(lifetime, input, [](wn_ImageInput& s) {
        // Answers ABSENT_HASH both for a frame without a hash and for a failing input.
        s.imageHash = [](void* data, wn_frame_t frame) noexcept {
            return guardedCallback(ABSENT_HASH, [data, frame] {
                return toWnOptionalHash(detail::toImpl<ImageInput>(data)->hash(utils::Frame{frame}));
            });
        };
        // Both frame bounds fall back to frame 0 on failure.
        s.firstFrame = [](void* data) noexcept {
            return guardedCallback(wn_frame_t{0},
                                   [data] { return detail::toImpl<ImageInput>(data)->firstFrame().frame; });
        };
        s.lastFrame = [](void* data) noexcept {
            return guardedCallback(wn_frame_t{0},
                                   [data] { return detail::toImpl<ImageInput>(data)->lastFrame().frame; });
        };
        // release hands the image's ownership to the core; an absent image or a failure gives
        // null.
        s.load = [](void* data, wn_frame_t frame) noexcept {
            return guardedCallback(static_cast<wn_img3f*>(nullptr), [data, frame]() -> wn_img3f* {
                std::optional<Image> image = detail::toImpl<ImageInput>(data)->load(utils::Frame{frame});
                return image ? image->release() : nullptr;
            });
        };
    });
}

wn_Mask2DInput* toWnMask2DInput(const std::shared_ptr<Mask2DInput>& input, const utils::Lifetime& lifetime)
{
    return detail::allocateCallbackStruct<wn_Mask2DInput>(lifetime, input, [](wn_Mask2DInput& s) {
        // Any failure inside loadMask, including a failing terminate, becomes the empty mask
        // {nullptr, 0}.
        s.load2DMaskAt = [](void* data, wn_frame_t frame) noexcept {
            return guardedCallback(wn_LoadedMask{nullptr, 0}, [data, frame] {
                return loadMask(*detail::toImpl<Mask2DInput>(data), utils::Frame{frame});
            });
        };
    });
}

wn_TrackerCameraInput* toWnTrackerCameraInput(const std::shared_ptr<TrackerCameraInput>& input,
                                              const utils::Lifetime& lifetime)
{
    return detail::allocateCallbackStruct<wn_TrackerCameraInput>(lifetime, input, [](wn_TrackerCameraInput& s) {
        s.projection = [](void* data, wn_frame_t frame) noexcept {
            // Both matrices fall back to the identity on failure.
            return guardedCallback(identity(), [data, frame] {
                return toWnMat4(detail::toImpl<TrackerCameraInput>(data)->projection(utils::Frame{frame}));
            });
        };
        s.view = [](void* data, wn_frame_t frame) noexcept {
            return guardedCallback(identity(), [data, frame] {
                return toWnMat4(detail::toImpl<TrackerCameraInput>(data)->view(utils::Frame{frame}));
            });
        };
        s.imageSize = [](void* data) noexcept {
            // A failure gives the size 0 by 0.
            return guardedCallback(wn_ImageSize{0, 0}, [data] {
                const utils::Dimensions size = detail::toImpl<TrackerCameraInput>(data)->imageSize();
                // Widened with the sign, as the 64-bit fields take a 32-bit signed size.
                return wn_ImageSize{static_cast<std::size_t>(static_cast<std::int64_t>(size.width)),
                                    static_cast<std::size_t>(static_cast<std::int64_t>(size.height))};
            });
        };
    });
}

} // namespace corvane::wn
