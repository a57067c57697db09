// The tracker inputs over a host's callback structs. The geometry, camera, image and cache adapters
// copy their struct; the mask adapter reads the host's struct at every call. None keeps state beyond
// that.
#pragma once

#include "corvane/wn.h"

#include "wn/CacheI.h"
#include "wn/GeoInputI.h"
#include "wn/ImageInputI.h"
#include "wn/Mask2DInputI.h"
#include "wn/TrackerCameraInputI.h"

#include <memory>

namespace wn::c::detail {

// `argument` names the creating call's argument in failure texts; it must be a literal.
class GeoInput : public GeoInputI {
public:
    GeoInput(wn_GeoInput const* host, char const* argument);

    std::optional<utils::Hash> geoHash() const override;
    // A null answer is a missing geometry (AbsentGeo); the host's geometry is copied, never freed.
    geo::Geo geo() const override;

private:
    wn_GeoInput host;
};

// A projection or view that is not finite fails the call that asked for it.
class TrackerCameraInput : public TrackerCameraInputI {
public:
    TrackerCameraInput(wn_TrackerCameraInput const* host, char const* argument);

    glm::mat4 projection(int frame) const override;
    glm::mat4 view(int frame) const override;
    std::pair<std::uint64_t, std::uint64_t> imageSize() const override;

private:
    wn_TrackerCameraInput host;
    char const* argument;
};

class ImageInput : public ImageInputI {
public:
    ImageInput(wn_ImageInput const* host, char const* argument);

    std::optional<utils::Hash> imageHash(int frame) const override;
    int firstFrame() const override;
    int lastFrame() const override;
    // Takes the pixels over and frees the host's image handle at once.
    std::optional<cv::Mat_<cv::Vec3f>> loadLinearRgbImageAt(int frame) const override;

private:
    wn_ImageInput host;
};

class Mask2DInput : public Mask2DInputI {
public:
    // The struct must outlive the adapter.
    Mask2DInput(wn_Mask2DInput const* host, char const* argument);

    // Takes the pixels over and frees the host's mask handle at once; any non-zero flag is set.
    std::optional<LoadedMask> load2DMaskAt(int frame) const override;

private:
    wn_Mask2DInput const* host;
    char const* argument;
};

class CacheInput : public CacheI<ByteVector> {
public:
    CacheInput(wn_CacheInput const& host, char const* argument);

    std::optional<ByteVector> get(utils::Hash const& key) override;
    bool store(utils::Hash const& key, ByteVector const& bytes) override;

private:
    wn_CacheInput host;
};

// A cache adapter over a copy of the struct, or none for null.
std::shared_ptr<CacheI<ByteVector>> cacheOrNull(wn_CacheInput const* host, char const* argument);

// The four inputs of a tracker handle, made from the host's structs.
struct TrackerInputs {
    // As the creating call received them; none may be null.
    struct Structs {
        wn_GeoInput const* geoInput;
        wn_TrackerCameraInput const* cameraInput;
        wn_ImageInput const* imageInput;
        wn_Mask2DInput const* maskInput;
    };

    explicit TrackerInputs(Structs const& structs);

    GeoInput geo;
    TrackerCameraInput camera;
    ImageInput image;
    Mask2DInput mask;
};

} // namespace wn::c::detail
