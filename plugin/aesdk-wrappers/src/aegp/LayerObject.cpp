// Transform streams of a layer and the camera view.
#include "ae/aegp/LayerObject.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/ParamStream.h"

#include <cmath>

namespace ae::aegp {

// Holds the layer as a shared_ptr and looks up the stream suite once.
LayerObject::LayerObject(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer)
    : pluginId_(pluginId), suites_(&suites), layer_(std::move(layer)), streamSuite_(&suites.aegpStreamSuite5())
{}

// Each call makes a new host stream for number under lifetime, and newStream disposes it when that
// lifetime ends. number also becomes the ParamStream's index.
std::shared_ptr<ParamStream> LayerObject::getStream(AEGP_LayerStream number, const utils::Lifetime& lifetime)
{
    const auto stream = newStream(*streamSuite_, lifetime, [&](AEGP_StreamRefH* out) {
        return AE_SUITE_CALL(*streamSuite_, AEGP_GetNewLayerStream)(pluginId_, layer_->toHandle(), number, out);
    });
    return std::make_shared<ParamStream>(pluginId_, *suites_, layer_, number, stream);
}

AEGP_StreamVal2 LayerObject::readValue(AEGP_LayerStream number, const Time& time, const utils::Lifetime& lifetime)
{
    // Returns a copy of the val member, so the result outlives the stream value that is freed with
    // lifetime.
    return getStream(number, lifetime)->getRawValue(time, lifetime).resource().val;
}

namespace {

math::Vec3D vec3(const AEGP_StreamVal2& value)
{
    return {value.three_d.x, value.three_d.y, value.three_d.z};
}

} // namespace

math::Vec3D LayerObject::anchorPoint(const Time& time)
{
    // withTemporaryLifetime limits the stream and its value to this one read. Each getter here
    // opens a new stream on every call.
    return withTemporaryLifetime(
        [&](const utils::Lifetime& l) { return vec3(readValue(AEGP_LayerStream_ANCHORPOINT, time, l)); });
}

math::Vec3D LayerObject::position(const Time& time)
{
    return withTemporaryLifetime(
        [&](const utils::Lifetime& l) { return vec3(readValue(AEGP_LayerStream_POSITION, time, l)); });
}

math::Vec3D LayerObject::orientation(const Time& time)
{
    return withTemporaryLifetime(
        [&](const utils::Lifetime& l) { return vec3(readValue(AEGP_LayerStream_ORIENTATION, time, l)); });
}

math::Vec2D LayerObject::scale(const Time& time)
{
    return withTemporaryLifetime([&](const utils::Lifetime& l) {
        const AEGP_StreamVal2 value = readValue(AEGP_LayerStream_SCALE, time, l);
        // Only x and y of the three-component value are used.
        return math::Vec2D(value.three_d.x, value.three_d.y);
    });
}

float LayerObject::rotation(const Time& time)
{
    return withTemporaryLifetime([&](const utils::Lifetime& l) {
        return static_cast<float>(readValue(AEGP_LayerStream_ROTATION, time, l).one_d);
    });
}

math::Vec3D LayerObject::rotation3D(const Time& time)
{
    return withTemporaryLifetime([&](const utils::Lifetime& l) {
        // X and Y come from their own streams and Z from the ROTATION stream. All three streams
        // stay open until the temporary lifetime ends.
        const double x = readValue(AEGP_LayerStream_ROTATE_X, time, l).one_d;
        const double y = readValue(AEGP_LayerStream_ROTATE_Y, time, l).one_d;
        const double z = readValue(AEGP_LayerStream_ROTATION, time, l).one_d;
        return math::Vec3D(x, y, z);
    });
}

Camera::Camera(AEGP_PluginID pluginId, const SuitesProvider& suites, std::shared_ptr<Layer> layer)
    : LayerObject(pluginId, suites, std::move(layer)), cameraSuite_(&suites.aegpCameraSuite2())
{}

float Camera::zoom(const Time& time)
{
    return withTemporaryLifetime(
        [&](const utils::Lifetime& l) { return static_cast<float>(readValue(AEGP_LayerStream_ZOOM, time, l).one_d); });
}

// Converts the host's film size to wanted. A size already in wanted units is returned as is;
// otherwise it is first turned into a horizontal size using the comp's aspect. That horizontal
// size is then scaled by h / w for any wanted other than HORIZONTAL. Units outside the three cases
// give nullopt.
std::optional<float> Camera::getFilmSize(AEGP_FilmSizeUnits wanted)
{
    AEGP_FilmSizeUnits units = AEGP_FilmSizeUnits_NONE;
    A_FpLong size = 0.0;
    checkAErr(AE_SUITE_CALL(*cameraSuite_, AEGP_GetCameraFilmSize)(layer_->toHandle(), &units, &size));
    const auto s = static_cast<float>(size);
    if (units == wanted) {
        return s;
    }
    const utils::Dimensions dimensions = layer_->compositionSize();
    const auto w = static_cast<float>(dimensions.width);
    const auto h = static_cast<float>(dimensions.height);
    float horizontal = 0.0f;
    switch (units) {
    case AEGP_FilmSizeUnits_HORIZONTAL:
        horizontal = s;
        break;
    case AEGP_FilmSizeUnits_VERTICAL:
        // Example for a 1920 x 1080 comp: a vertical size of 20 gives 20 * 1920 / 1080 ≈ 35.56.
        horizontal = (s * w) / h;
        break;
    case AEGP_FilmSizeUnits_DIAGONAL:
        // In that comp, a diagonal size of 40 gives about 34.86, since the diagonal is about
        // 2202.9 and 40 * 1920 / 2202.9 ≈ 34.86.
        horizontal = (s * w) / std::sqrt(h * h + w * w);
        break;
    default:
        return std::nullopt;
    }
    if (wanted == AEGP_FilmSizeUnits_HORIZONTAL) {
        return horizontal;
    }
    // In that comp, a horizontal size of 36 with VERTICAL wanted gives 36 * 1080 / 1920 = 20.25.
    return horizontal * (h / w);
}

} // namespace ae::aegp
