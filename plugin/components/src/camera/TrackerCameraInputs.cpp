// The custom, camera-layer and default camera inputs and the scope every call of an input runs in.
#include "components/camera/TrackerCameraInputs.h"

#include "LayerLookup.h"
#include "components/camera/CameraManager.h"
#include "components/utils/CompositionTime.h"

#include "ae/aegp/Comp.h"
#include "ae/aegp/Item.h"
#include "ae/aegp/LayerObject.h"
#include "ae/aegp/ParamStream.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/Values.h"
#include "framework/AegpGlobals.h"
#include "math/Axes.h"
#include "params/SolidWatchParams.h"
#include "utils/Exceptions.h"

#include "corvane/wn_math.h"

#include <cmath>

namespace components::camera {
namespace {

// Runs `call` with suites on a lifetime of its own, which ends whether the call succeeds or fails.
template <class Call>
auto scoped(Call&& call)
{
    // The suites come from the plugin-wide basic suite pointer and not from any event's in-data,
    // so the scoped wrappers below need no suites from their callers. `call`'s result is handed
    // back through `withTemporaryLifetime`.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const ae::SuitesProvider suites(framework::aegpPicaBasicP(), lifetime);
        return call(suites, lifetime);
    });
}

// The plugin id is kept in a shared atomic global. Every host lookup in this file passes the value
// read here.
AEGP_PluginID pluginId()
{
    return framework::aegpPluginIdAtomic.load();
}

// Looks up the composition item named by the layer id's `compItemID`. If the composition has been
// deleted, the null result becomes an `IllegalStateException` instead of reaching callers that
// dereference it.
std::shared_ptr<ae::aegp::Item> requireCompItem(const ae::aegp::Layer::ID& layerID, const ae::SuitesProvider& suites,
                                                const utils::Lifetime& lifetime)
{
    auto item = ae::aegp::Item::getByID(layerID.compItemID, suites, pluginId(), lifetime);
    if (!item) {
        throw utils::IllegalStateException("The composition " + layerID.compItemID.toString() + " is gone.");
    }
    return item;
}

// The time of `frame` on the layer, in the layer's time base.
ae::LayerTime layerTimeOf(const std::shared_ptr<ae::aegp::Layer>& layer, utils::Frame frame)
{
    return ae::LayerTime::fromFrame(layer, ae::LayerFrame{frame});
}

// `relativeFocalLength` is the focal length divided by the image's horizontal extent, both in the
// same unit. For example, 50 mm over a 36 mm film gives about 1.389, and a zoom of 1500 px over a
// 1920 px wide composition gives 0.78125.
math::Mat4F projectionOf(float relativeFocalLength, utils::Dimensions size, float pixelAspectRatio)
{
    return math::projectMat(relativeFocalLength, static_cast<float>(size.width), static_cast<float>(size.height),
                            pixelAspectRatio);
}

// Uses the composition's own pixel size and pixel aspect ratio, so the projection follows the
// composition whichever input supplies the focal length.
math::Mat4F projectionOf(float relativeFocalLength, const ae::aegp::Item& comp)
{
    return projectionOf(relativeFocalLength, comp.dimensions(), comp.pixelAspectRatio());
}

// A pure rotation, built with the same combined function as `translation` but with the translation
// part zero.
math::Mat4F rotation(const math::Vec3F& worldAngles)
{
    return math::fromRotationAndTranslation(worldAngles, math::Vec3F::ZERO);
}

// A pure translation: the rotation part is zero.
math::Mat4F translation(const math::Vec3F& worldPosition)
{
    return math::fromRotationAndTranslation(math::Vec3F::ZERO, worldPosition);
}

// The rotation that turns the camera's -Z towards `direction`, +Y staying up; the identity when the
// direction is null or vertical, where "up" leaves it undefined.
math::Mat4F lookTowards(const math::Vec3F& direction)
{
    // Both horizontal components being zero covers the null vector, where the normalisation would
    // divide by zero. It also covers a straight up or down direction, which is parallel to the +Y
    // up vector.
    if (direction.x() == 0.0f && direction.z() == 0.0f) {
        return math::Mat4F::IDENTITY;
    }
    // The length is positive here because x or z is non-zero.
    const float length = std::abs(
        std::sqrt(direction.x() * direction.x() + direction.y() * direction.y() + direction.z() * direction.z()));
    const math::Vec3F unit{direction.x() / length, direction.y() / length, direction.z() / length};
    // The look-at matrix takes world to camera for an eye at the origin facing `unit`. Its inverse
    // is the camera-to-world rotation that `LayerCameraInput::view` composes with the position.
    const wn_mat4x4 lookAt = wn_math_lookAt(corvane::wn::toWnVec3(math::Vec3F::ZERO), corvane::wn::toWnVec3(unit),
                                            corvane::wn::toWnVec3(math::Vec3F{0.0f, 1.0f, 0.0f}));
    return math::inverse(corvane::wn::toMat4F(lookAt));
}

} // namespace

// Resolves a layer id for the current call, with the same deleted-object rule as
// `requireCompItem`: a missing layer throws `IllegalStateException` naming the id.
std::shared_ptr<ae::aegp::Layer> requireLayer(const ae::aegp::Layer::ID& id, const ae::SuitesProvider& suites,
                                              const utils::Lifetime& lifetime)
{
    auto layer = ae::aegp::Layer::getByID(id, pluginId(), suites, lifetime);
    if (!layer) {
        throw utils::IllegalStateException("The layer " + id.toString() + " is gone.");
    }
    return layer;
}

// Each scoped overload opens its own lifetime and forwards to the overload taking suites and
// lifetime, which every input below implements. The suites and objects looked up during one call
// end when that call returns or throws.
utils::Dimensions ScopedTrackerCameraInput::imageSize()
{
    return scoped([this](const auto& suites, const auto& lifetime) { return imageSize(suites, lifetime); });
}

math::Mat4F ScopedTrackerCameraInput::projection(utils::Frame frame)
{
    return scoped([&](const auto& suites, const auto& lifetime) { return projection(frame, suites, lifetime); });
}

math::Mat4F ScopedTrackerCameraInput::view(utils::Frame frame)
{
    return scoped([&](const auto& suites, const auto& lifetime) { return view(frame, suites, lifetime); });
}

// --- the custom camera ---

utils::Dimensions CustomCameraInput::imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime)
{
    // The custom camera's image is the composition of the effect's layer, at that composition's
    // size.
    return requireLayer(layerID_, suites, lifetime)->compositionSize();
}

math::Mat4F CustomCameraInput::projection(utils::Frame frame, const ae::SuitesProvider& suites,
                                          const utils::Lifetime& lifetime)
{
    // Focal length in millimetres: the fixed slider when the manager reports a fixed focal length,
    // otherwise the zoom stream at the frame's layer time. Divided by the horizontal film size it
    // is the relative focal length; for example 35 mm on a 36 mm film gives about 0.972.
    const auto comp = requireCompItem(layerID_, suites, lifetime);
    const auto effect = framework::effect::requireEffect(effect_, lifetime);
    const CameraManager& manager = CameraManager::get();
    const auto& focal = params::SolidWatchParams::CameraManager::FocalLength::get();
    framework::param::ParamArray& params = effect->paramArray();
    const float millimetres = manager.isFixed(*effect)
        ? static_cast<float>(params.get(focal.fixed).toSlider()->value())
        : params.get(focal.zoom).toStream()->getFloat(layerTimeOf(effect->layer(), frame));
    return projectionOf(millimetres / manager.horizontalFilmSize(*effect), *comp);
}

// Reads the editable (enabled) pose controls at one layer time and converts them from the host's
// axes to world axes. Camera-to-world is translation times rotation, so the camera turns about its
// own origin before it is moved. The view is the inverse of that matrix.
math::Mat4F CustomCameraInput::view(utils::Frame frame, const ae::SuitesProvider&, const utils::Lifetime& lifetime)
{
    const auto effect = framework::effect::requireEffect(effect_, lifetime);
    const ae::LayerTime time = layerTimeOf(effect->layer(), frame);
    const auto& pose = params::SolidWatchParams::CameraManager::PositionGroup::get();
    framework::param::ParamArray& params = effect->paramArray();
    // Every control is sampled at the same `time`, so keyed values interpolate consistently for
    // the frame.
    const auto at = [&](const params::ParamId& id) { return params.get(id).toStream()->getFloat(time); };
    const math::Vec3F angles{at(pose.rotationX.enabled), at(pose.rotationY.enabled), at(pose.rotationZ.enabled)};
    const math::Vec3F position{at(pose.positionX.enabled), at(pose.positionY.enabled), at(pose.positionZ.enabled)};
    const math::Mat4F cameraToWorld =
        math::times(translation(utils::toWorldPosition(position)), rotation(utils::toWorldRotations(angles)));
    return math::inverse(cameraToWorld);
}

// --- one camera layer ---

utils::Dimensions LayerCameraInput::imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime)
{
    return requireLayer(layerID_, suites, lifetime)->compositionSize();
}

math::Mat4F LayerCameraInput::projection(utils::Frame frame, const ae::SuitesProvider& suites,
                                         const utils::Lifetime& lifetime)
{
    // The camera layer's zoom is in composition pixels, so dividing it by the composition width
    // gives the relative focal length; a zoom of 1920 on a 1920-wide composition gives 1.0. Zoom
    // is sampled at the composition time of the frame on the effect's layer, not at the layer
    // time.
    const auto layer = requireLayer(layerID_, suites, lifetime);
    const auto cameraLayer = requireLayer(cameraID_, suites, lifetime);
    const float zoom = cameraLayer->toCamera().zoom(compTimeOfFrame(layer, frame));
    // The item the effect's layer id names, found with the layer.
    const ae::aegp::Item& comp = *layer->comp()->item();
    const utils::Dimensions size = comp.dimensions();
    return projectionOf(zoom / static_cast<float>(size.width), size, comp.pixelAspectRatio());
}

math::Mat4F LayerCameraInput::view(utils::Frame frame, const ae::SuitesProvider& suites,
                                   const utils::Lifetime& lifetime)
{
    // Camera-to-world is translation · look · orientation · rotations. Applied to a point, right
    // to left, that means the X/Y/Z rotations first, then the orientation, then the turn towards
    // the point of interest, then the position. All angles and positions are converted to world
    // axes first.
    const auto layer = requireLayer(layerID_, suites, lifetime);
    const auto cameraLayer = requireLayer(cameraID_, suites, lifetime);
    ae::aegp::Camera camera = cameraLayer->toCamera();
    const ae::CompTime time = compTimeOfFrame(layer, frame);
    const math::Mat4F orientation = rotation(utils::toWorldRotations(camera.orientation(time).toVec3F()));
    const math::Mat4F rotations = rotation(utils::toWorldRotations(camera.rotation3D(time).toVec3F()));
    const math::Vec3F position = utils::toWorldPosition(camera.position(time).toVec3F());
    math::Mat4F look = math::Mat4F::IDENTITY;
    // Only a camera whose layer has the look-at-point-of-interest flag turns towards its anchor
    // point. For any other camera `look` stays the identity.
    if ((cameraLayer->flags() & AEGP_LayerFlag_LOOK_AT_POI) != 0) {
        const math::Vec3F pointOfInterest = utils::toWorldPosition(camera.anchorPoint(time).toVec3F());
        look = lookTowards(pointOfInterest.minus(position));
    }
    const math::Mat4F cameraToWorld =
        math::times(math::times(math::times(translation(position), look), orientation), rotations);
    return math::inverse(cameraToWorld);
}

// --- the default camera ---

utils::Dimensions DefaultCameraInput::imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime)
{
    return requireLayer(layerID_, suites, lifetime)->compositionSize();
}

// The default camera ignores the frame: its focal length and film size are fixed members.
math::Mat4F DefaultCameraInput::projection(utils::Frame, const ae::SuitesProvider& suites,
                                           const utils::Lifetime& lifetime)
{
    return projectionOf(focalLength_ / filmSize_, *requireCompItem(layerID_, suites, lifetime));
}

// Places the camera at the composition centre, pulled back along the host's Z by width · focal
// length / film size, with no rotation. For example, 1920×1080 with 50/36 gives (960, 540,
// -2666.67). The view is the inverse of that translation.
math::Mat4F DefaultCameraInput::view(utils::Frame, const ae::SuitesProvider& suites, const utils::Lifetime& lifetime)
{
    const utils::Dimensions size = requireLayer(layerID_, suites, lifetime)->compositionSize();
    const math::Vec3F hostPosition{static_cast<float>(size.width) * 0.5f, static_cast<float>(size.height) * 0.5f,
                                   static_cast<float>(-size.width) * focalLength_ / filmSize_};
    return math::inverse(translation(utils::toWorldPosition(hostPosition)));
}

} // namespace components::camera
