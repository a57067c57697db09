// Geometry, camera, image, mask and cache inputs over host callbacks.
#include "inputs/InputAdapters.h"

#include "frame/Conversions.h"
#include "geo/GeoHandles.h"
#include "inputs/HostCallbacks.h"

#include "wn/Exceptions.h"

namespace wn::c::detail {

namespace {

// A hasValue of 0 means no hash; any other value means value holds one.
std::optional<utils::Hash> toHash(wn_optional_wn_hash_t hash)
{
    if (hash.hasValue == 0)
        return std::nullopt;
    return utils::Hash(hash.value);
}

} // namespace

// Both callbacks are checked here, so later calls do not test them for null.
GeoInput::GeoInput(wn_GeoInput const* geoInput, char const* argument) : host(*nonNull(geoInput, argument))
{
    requireCallback(host.geoHash, argument, "geoHash");
    requireCallback(host.geo, argument, "geo");
}

std::optional<utils::Hash> GeoInput::geoHash() const
{
    // host.data goes back to each callback unchanged.
    return toHash(host.geoHash(host.data));
}

geo::Geo GeoInput::geo() const
{
    wn_Geo const* geometry = host.geo(host.data);
    // A null answer fails as AbsentGeo. A non-null answer that is not a live wn_Geo fails as an
    // invalid handle. The geometry is answered by value.
    if (geometry == nullptr)
        throw exceptions::AbsentGeoException("the operation requires geo");
    return handle(geometry).geo;
}

TrackerCameraInput::TrackerCameraInput(wn_TrackerCameraInput const* cameraInput, char const* argument)
    : host(*nonNull(cameraInput, argument)), argument(argument)
{
    requireCallback(host.projection, argument, "projection");
    requireCallback(host.view, argument, "view");
    requireCallback(host.imageSize, argument, "imageSize");
}

glm::mat4 TrackerCameraInput::projection(int frame) const
{
    // A NaN or an infinity in any of the 16 entries fails the call.
    return convert(requireFiniteAnswer(host.projection(host.data, frame), argument, "projection"));
}

glm::mat4 TrackerCameraInput::view(int frame) const
{
    return convert(requireFiniteAnswer(host.view(host.data, frame), argument, "view"));
}

std::pair<std::uint64_t, std::uint64_t> TrackerCameraInput::imageSize() const
{
    const wn_ImageSize size = host.imageSize(host.data);
    // Width and height are passed on unchecked.
    return {size.width, size.height};
}

ImageInput::ImageInput(wn_ImageInput const* imageInput, char const* argument) : host(*nonNull(imageInput, argument))
{
    requireCallback(host.imageHash, argument, "imageHash");
    requireCallback(host.firstFrame, argument, "firstFrame");
    requireCallback(host.lastFrame, argument, "lastFrame");
    requireCallback(host.load, argument, "load");
}

std::optional<utils::Hash> ImageInput::imageHash(int frame) const
{
    return toHash(host.imageHash(host.data, frame));
}

int ImageInput::firstFrame() const
{
    return host.firstFrame(host.data);
}

int ImageInput::lastFrame() const
{
    return host.lastFrame(host.data);
}

std::optional<cv::Mat_<cv::Vec3f>> ImageInput::loadLinearRgbImageAt(int frame) const
{
    // The callback hands over its image handle: the pixels are moved out and the handle is
    // unregistered and freed.
    return takeHostImage(host.load(host.data, frame));
}

// Keeps a pointer to the host struct rather than a copy.
Mask2DInput::Mask2DInput(wn_Mask2DInput const* maskInput, char const* argument)
    : host(nonNull(maskInput, argument)), argument(argument)
{
    requireCallback(host->load2DMaskAt, argument, "load2DMaskAt");
}

std::optional<LoadedMask> Mask2DInput::load2DMaskAt(int frame) const
{
    // The callback is tested again on every call.
    const wn_LoadedMask loaded = requireCallback(host->load2DMaskAt, argument, "load2DMaskAt")(host->data, frame);
    if (loaded.mask == nullptr)
        return std::nullopt;
    // The mask handle is taken back and freed, and any non-zero inverted means inverted.
    return LoadedMask{cv::Mat_<std::uint8_t>(std::move(takeHandle(loaded.mask)->mat)), loaded.inverted != 0};
}

CacheInput::CacheInput(wn_CacheInput const& cacheInput, char const* argument) : host(cacheInput)
{
    requireCallback(host.get, argument, "get");
    requireCallback(host.store, argument, "store");
}

std::optional<ByteVector> CacheInput::get(utils::Hash const& key)
{
    // The callback fills a handle made for it. If it answers 0, the result is none, and the
    // LentHandle destructor frees the handle unless the callback deleted it.
    LentHandle<wn_vector_char> out;
    if (host.get(host.data, key.getValue(), out.get()) == 0)
        return std::nullopt;
    // Fails as an invalid handle if the callback deleted the handle but answered non-zero.
    const std::unique_ptr<wn_vector_char> bytes = out.takeBack();
    return ByteVector(bytes->items.begin(), bytes->items.end());
}

bool CacheInput::store(utils::Hash const& key, ByteVector const& bytes)
{
    // The bytes are copied into a lent handle, which is freed when store returns, so a callback
    // that keeps the bytes must copy them.
    const LentHandle<wn_vector_char> lent(std::vector<char>(bytes.begin(), bytes.end()));
    return host.store(host.data, key.getValue(), lent.get()) != 0;
}

std::shared_ptr<CacheI<ByteVector>> cacheOrNull(wn_CacheInput const* host, char const* argument)
{
    // A null cache struct means no cache rather than a failure.
    if (host == nullptr)
        return nullptr;
    return std::make_shared<CacheInput>(*host, argument);
}

// Each argument name is the one that failure messages name, for example "geoInput".
TrackerInputs::TrackerInputs(Structs const& structs)
    : geo(structs.geoInput, "geoInput"), camera(structs.cameraInput, "cameraInput"),
      image(structs.imageInput, "imageInput"), mask(structs.maskInput, "maskInput")
{}

} // namespace wn::c::detail
