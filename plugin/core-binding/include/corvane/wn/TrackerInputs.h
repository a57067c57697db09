// What a core tracker reads from the plug-in: its geometry, camera, frames and 2-D masks, each an
// interface implemented elsewhere in the plug-in, and the operations that turn an input into the C
// callback struct the core calls for the span of a lifetime.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/Geo.h"
#include "corvane/wn/Image.h"
#include "math/Mat4F.h"
#include "utils/Dimensions.h"
#include "utils/Frame.h"
#include "utils/Hash.h"
#include "utils/Lifetime.h"

#include <memory>
#include <optional>

namespace corvane::wn {

class GeoInput {
public:
    virtual ~GeoInput() = default;
    virtual std::optional<Geo> geo() = 0;
};

class ImageInput {
public:
    virtual ~ImageInput() = default;
    virtual utils::Frame firstFrame() = 0;
    virtual utils::Frame lastFrame() = 0;
    virtual std::optional<utils::Hash> hash(utils::Frame frame) = 0;
    virtual std::optional<Image> load(utils::Frame frame) = 0;
};

// An 8-bit one-channel core image of width x height pixels (content not initialised) that the given
// lifetime deletes, unless the image was taken out before. Holds no image when the core made none.
class LoadedMask {
public:
    LoadedMask(std::int32_t width, std::int32_t height, const utils::Lifetime& lifetime);

    // The image, for the creator to fill; null when the core made none or it was taken.
    wn_img1b* image() const { return *slot_.resource(); }
    // Hands the image on: the lifetime's release then skips it.
    wn_img1b* takeImage() const;

private:
    utils::Allocated<std::shared_ptr<wn_img1b*>> slot_;
};

class Mask2DInput {
public:
    virtual ~Mask2DInput() = default;
    virtual std::optional<LoadedMask> load(utils::Frame frame, const utils::Lifetime& lifetime) = 0;
};

class TrackerCameraInput {
public:
    virtual ~TrackerCameraInput() = default;
    virtual utils::Dimensions imageSize() = 0;
    virtual math::Mat4F projection(utils::Frame frame) = 0;
    virtual math::Mat4F view(utils::Frame frame) = 0;
};

// Each returns a filled struct (never null) whose memory, and whose reference keeping the input
// alive, last until `lifetime` terminates.
wn_GeoInput* toWnGeoInput(const std::shared_ptr<GeoInput>& input, const utils::Lifetime& lifetime);
wn_ImageInput* toWnImageInput(const std::shared_ptr<ImageInput>& input, const utils::Lifetime& lifetime);
wn_Mask2DInput* toWnMask2DInput(const std::shared_ptr<Mask2DInput>& input, const utils::Lifetime& lifetime);
wn_TrackerCameraInput* toWnTrackerCameraInput(const std::shared_ptr<TrackerCameraInput>& input,
                                              const utils::Lifetime& lifetime);

} // namespace corvane::wn
