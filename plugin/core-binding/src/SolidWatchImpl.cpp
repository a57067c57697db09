// The tracker facade over one core tracker.
#include "corvane/wn/SolidWatch.h"

#include "CheckedHandle.h"
#include "corvane/wn/CVectors.h"
#include "utils/Exceptions.h"

#include <functional>
#include <string>

namespace corvane::wn {

namespace {

// The core's focal lengths are millimetres of a frame this wide.
constexpr float FILM_WIDTH_MM = 36.0f;

// The four input structs, each on the lifetime, in the order the core's tracker takes them.
struct InputStructs {
    const wn_GeoInput* geo;
    const wn_TrackerCameraInput* camera;
    const wn_ImageInput* image;
    const wn_Mask2DInput* mask;
};

InputStructs inputStructs(const std::shared_ptr<GeoInput>& geo, const std::shared_ptr<TrackerCameraInput>& camera,
                          const std::shared_ptr<ImageInput>& image, const std::shared_ptr<Mask2DInput>& mask,
                          const utils::Lifetime& lifetime)
{
    // Each struct is made in its own statement, so they are registered on the lifetime in the
    // fixed order geo, camera, image, mask.
    InputStructs structs{};
    structs.geo = toWnGeoInput(geo, lifetime);
    structs.camera = toWnTrackerCameraInput(camera, lifetime);
    structs.image = toWnImageInput(image, lifetime);
    structs.mask = toWnMask2DInput(mask, lifetime);
    return structs;
}

// The tracker `create` makes on the lifetime, registered after every struct it was made from, so it
// is deleted before them.
template <class Create>
utils::Allocated<wn_SolidWatch*> allocateTracker(const utils::Lifetime& lifetime, Create&& create)
{
    // When the lifetime releases the tracker, it goes through wn_SolidWatch_delete as wrapped by
    // deletedAndChecked.
    return lifetime.allocate([&create] { return detail::requiredHandle(create(), wn_SolidWatch_delete); },
                             detail::deletedAndChecked(wn_SolidWatch_delete));
}

std::vector<utils::Frame> frames(wn_vector_wn_frame_t* vector)
{
    // The core vector is handed, with its delete function, to buildFrameListFromPointer, and its
    // frames come back copied into a std::vector.
    return buildFrameListFromPointer(detail::requiredHandle(vector, wn_vector_wn_frame_t_delete)).toVector();
}

template <class T>
T checked(T result)
{
    // Raises any pending core error; otherwise the result passes through as returned.
    return toCorvaneCException(result);
}

bool checkedBoolean(wn_bool answer)
{
    // The core answer is checked for a pending error before it is turned into a bool.
    return toBoolean(checked(answer));
}

// The analysis file's text for one core call; null for none.
const char* pathText(const std::optional<std::string>& text)
{
    // The pointer is valid only while the optional lives, so callers keep the optional in a local
    // across the core call.
    return text ? text->c_str() : nullptr;
}

std::optional<std::string> textOf(const std::optional<path::Path>& path)
{
    // An absent path gives nullopt, which pathText then turns into a null pointer for the core.
    return path ? std::optional<std::string>(path->toString()) : std::nullopt;
}

// Runs `read` and then `release` on every path.
template <class Read, class Release>
auto readThenRelease(Read&& read, Release&& release)
{
    // On success, release runs before the result is returned; if release itself throws then, that
    // exception propagates and the result is lost.
    try {
        auto result = read();
        release();
        return result;
    } catch (...) {
        try {
            // On a failed read, release still runs, its own exception is swallowed, and the bare
            // throw rethrows the read's exception.
            release();
        } catch (...) {
            // The read's failure is the one to report.
        }
        throw;
    }
}

} // namespace

// The geo and camera parameters are moved into members, so the lambda reads geoInput_ and
// cameraInput_, which must be initialized before handle_.
SolidWatchImpl::SolidWatchImpl(std::shared_ptr<GeoInput> geoInput, std::shared_ptr<TrackerCameraInput> cameraInput,
                               const std::shared_ptr<ImageInput>& imageInput,
                               const std::shared_ptr<Mask2DInput>& maskInput,
                               const std::shared_ptr<ResultsStorage>& resultsStorage, const utils::Lifetime& lifetime)
    : geoInput_(std::move(geoInput)), cameraInput_(std::move(cameraInput)), lifetime_(lifetime),
      handle_(allocateTracker(lifetime, [&] {
          const InputStructs in = inputStructs(geoInput_, cameraInput_, imageInput, maskInput, lifetime);
          // The storage table is made after the four input structs, so it sits after them on the
          // lifetime.
          const wn_SolidWatchResultsStorage* storage = toWnResultsStorage(resultsStorage, lifetime);
          return wn_SolidWatch_new(in.geo, in.camera, in.image, in.mask, storage, nullptr, nullptr);
      }))
{
    // Automatic near and far planes are switched on at once; the check then raises any error left
    // by construction or by this call.
    wn_SolidWatch_setAutoNearAndFar(impl(), 1);
    toCorvaneCException();
}

SolidWatchImpl::SolidWatchImpl(std::shared_ptr<GeoInput> geoInput, std::shared_ptr<TrackerCameraInput> cameraInput,
                               const std::shared_ptr<ImageInput>& imageInput,
                               const std::shared_ptr<Mask2DInput>& maskInput,
                               const SolidWatchCopiedResultsStorage& copiedStorage, const utils::Lifetime& lifetime)
    : geoInput_(std::move(geoInput)), cameraInput_(std::move(cameraInput)), lifetime_(lifetime),
      handle_(allocateTracker(lifetime, [&] {
          // The copied storage's handle resource goes to the core directly, so no storage table is
          // put on the lifetime.
          const InputStructs in = inputStructs(geoInput_, cameraInput_, imageInput, maskInput, lifetime);
          return wn_SolidWatch_newWithCopiedStorage(in.geo, in.camera, in.image, in.mask,
                                                    copiedStorage.handle().resource(), nullptr, nullptr);
      }))
{
    wn_SolidWatch_setAutoNearAndFar(impl(), 1);
    toCorvaneCException();
}

// Properties.

FocalLengthEstimationMode SolidWatchImpl::focaLengthEstimationMode()
{
    // The core's mode is checked for a pending error, then converted to the plug-in enum.
    return toFocalLengthEstimationMode(checked(wn_SolidWatch_getFocalLengthMode(impl())));
}

void SolidWatchImpl::setFocaLengthEstimationMode(FocalLengthEstimationMode mode)
{
    // Unchecked: a failure stays pending for the next check on this thread.
    wn_SolidWatch_setFocalLengthMode(impl(), toWn(mode));
}

bool SolidWatchImpl::ignoreSurfaceMask()
{
    return checkedBoolean(wn_SolidWatch_ignoreSurfaceMask(impl()));
}

void SolidWatchImpl::setIgnoreSurfaceMask(bool ignore)
{
    // The bool is sent as 1 or 0; each setter below follows its core call with the pending-error
    // check.
    wn_SolidWatch_setIgnoreSurfaceMask(impl(), ignore ? 1 : 0);
    toCorvaneCException();
}

utils::Scale SolidWatchImpl::scale()
{
    // The core's float is checked, then wrapped as utils::Scale.
    return utils::Scale{checked(wn_SolidWatch_getScale(impl()))};
}

void SolidWatchImpl::setScale(utils::Scale scale)
{
    wn_SolidWatch_setScale(impl(), scale.value);
    toCorvaneCException();
}

bool SolidWatchImpl::trackWithFocalLength()
{
    return checkedBoolean(wn_SolidWatch_getTrackWithFocalLengthEstimation(impl()));
}

void SolidWatchImpl::setTrackWithFocalLength(bool track)
{
    wn_SolidWatch_setTrackWithFocalLengthEstimation(impl(), track ? 1 : 0);
    toCorvaneCException();
}

float SolidWatchImpl::smoothingDepth()
{
    return checked(wn_SolidWatch_getSmoothingDepthCoeff(impl()));
}

void SolidWatchImpl::setSmoothingDepth(float value)
{
    wn_SolidWatch_setSmoothingDepthCoeff(impl(), value);
    toCorvaneCException();
}

float SolidWatchImpl::smoothingFocalLength()
{
    return checked(wn_SolidWatch_getSmoothingFocalLengthCoeff(impl()));
}

void SolidWatchImpl::setSmoothingFocalLength(float value)
{
    wn_SolidWatch_setSmoothingFocalLengthCoeff(impl(), value);
    toCorvaneCException();
}

float SolidWatchImpl::smoothingRotations()
{
    return checked(wn_SolidWatch_getSmoothingRotationsCoeff(impl()));
}

void SolidWatchImpl::setSmoothingRotations(float value)
{
    wn_SolidWatch_setSmoothingRotationsCoeff(impl(), value);
    toCorvaneCException();
}

float SolidWatchImpl::smoothingXYTranslations()
{
    return checked(wn_SolidWatch_getSmoothingXYTranslationsCoeff(impl()));
}

void SolidWatchImpl::setSmoothingXYTranslations(float value)
{
    wn_SolidWatch_setSmoothingXYTranslationsCoeff(impl(), value);
    toCorvaneCException();
}

// Geometry.

bool SolidWatchImpl::hasGeo()
{
    // Asks the geometry input, not the tracker, whether a model is present.
    return geoInput_->geo().has_value();
}

std::optional<Geo> SolidWatchImpl::inputGeo()
{
    return geoInput_->geo();
}

std::optional<Geo> SolidWatchImpl::geo(const utils::Lifetime& lifetime, utils::Frame)
{
    const std::optional<Geo> input = geoInput_->geo();
    if (!input) {
        return std::nullopt;
    }
    // Example: a hash text of "h" and a scale text of "2" give the key "h 2", so the same geometry
    // at another scale gets another hash.
    const std::string key = input->geometryHash().toString() + " " + scale().toString();
    // The lambda below holds this raw tracker pointer, so it must not run after the tracker is
    // deleted.
    wn_SolidWatch* tracker = impl();
    // A missing copy is a null-reference error; the core's reason is logged at once, so it does not
    // surface in a later, unrelated call.
    return Geo(
        [tracker] {
            wn_Geo* copy = wn_SolidWatch_geo(tracker);
            if (!copy) {
                logPendingCoreError("wn_SolidWatch_geo");
                throw utils::NullReferenceException();
            }
            return copy;
        },
        input->topologyHash(), utils::Hash::of(key), lifetime);
}

std::optional<Vec3List> SolidWatchImpl::geoVertices(const utils::Lifetime& lifetime)
{
    // Presence is checked on the input, but the vertices themselves come from the tracker.
    if (!geoInput_->geo()) {
        return std::nullopt;
    }
    return Vec3List(detail::requiredHandle(wn_SolidWatch_geoVertices(impl()), wn_vector_wn_vec3_delete), lifetime);
}

std::optional<Vec3List> SolidWatchImpl::geoNormals(const utils::Lifetime& lifetime)
{
    const std::optional<Geo> input = geoInput_->geo();
    if (!input) {
        return std::nullopt;
    }
    // Normals come from the input geometry, unlike geoVertices, which asks the tracker.
    return Vec3List(detail::requiredHandle(wn_utils_getOrGeneratePointBasedNormals(input->toImplPointer()),
                                           wn_vector_wn_vec3_delete),
                    lifetime);
}

void SolidWatchImpl::centerModelMat(utils::Frame frame)
{
    wn_SolidWatch_centerGeo(impl(), frame.frame);
    toCorvaneCException();
}

// Pins.

bool SolidWatchImpl::addPin(utils::Frame frame, const math::Vec2F& imagePoint)
{
    // The pin the core writes back is dropped; only its boolean answer is returned.
    wn_Pin scratch{};
    return checkedBoolean(wn_SolidWatch_addPin(impl(), frame.frame, toWnVec2(imagePoint), &scratch));
}

void SolidWatchImpl::movePin(utils::Frame frame, std::uint64_t index, const math::Vec2F& imagePoint)
{
    wn_SolidWatch_movePin(impl(), frame.frame, index, toWnVec2(imagePoint));
    toCorvaneCException();
}

void SolidWatchImpl::pinEnable(utils::Frame frame, std::uint64_t index, bool enabled)
{
    wn_SolidWatch_pinEnable(impl(), frame.frame, index, enabled ? 1 : 0);
    toCorvaneCException();
}

void SolidWatchImpl::removePin(std::uint64_t index)
{
    wn_SolidWatch_removePin(impl(), index);
    toCorvaneCException();
}

void SolidWatchImpl::removePins()
{
    wn_SolidWatch_removePins(impl());
    toCorvaneCException();
}

void SolidWatchImpl::togglePinsAll(utils::Frame frame)
{
    wn_SolidWatch_togglePinsAll(impl(), frame.frame);
    toCorvaneCException();
}

void SolidWatchImpl::fixatePins(utils::Frame frame)
{
    wn_SolidWatch_fixatePins(impl(), frame.frame);
    toCorvaneCException();
}

void SolidWatchImpl::solveForCurrentPins(utils::Frame keyframe, bool estimateFocalLength)
{
    wn_SolidWatch_solveForCurrentPins(impl(), keyframe.frame, estimateFocalLength ? 1 : 0);
    toCorvaneCException();
}

void SolidWatchImpl::springPinsBack(utils::Frame frame)
{
    wn_SolidWatch_springPinsBack(impl(), frame.frame);
    toCorvaneCException();
}

std::uint64_t SolidWatchImpl::pinsCount()
{
    return checked(wn_SolidWatch_pinsCount(impl()));
}

Pin SolidWatchImpl::pin(utils::Frame frame, std::uint64_t index)
{
    wn_Pin filled{};
    // The found answer is not consulted: a pin the core does not report stays the zero record.
    checked(wn_SolidWatch_pin(impl(), frame.frame, index, &filled));
    return Pin{toBoolean(filled.enabled), toVec2F(filled.imgPos)};
}

std::vector<ProjectedPin> SolidWatchImpl::pins(utils::Frame frame)
{
    // The projected pins are read and then released through readThenRelease, so the core vector is
    // deleted whether reading succeeds or fails.
    wn_vector_wn_ProjectedPin* vector =
        detail::requiredHandle(wn_SolidWatch_projectedPins(impl(), frame.frame), wn_vector_wn_ProjectedPin_delete);
    return readThenRelease(
        [vector] {
            // The size is narrowed to 32 bits; any count below 1 returns an empty list without
            // touching the data array.
            const auto count = static_cast<std::int32_t>(checked(wn_vector_wn_ProjectedPin_size(vector)));
            std::vector<ProjectedPin> result;
            if (count < 1) {
                return result;
            }
            const wn_ProjectedPin* records = checked(wn_vector_wn_ProjectedPin_dataArray(vector));
            // A positive count with a null data array raises rather than reading through null.
            if (!records) {
                throw utils::NullReferenceException();
            }
            result.reserve(static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i) {
                result.push_back(toProjectedPin(records[i]));
            }
            return result;
        },
        [vector] {
            // The delete is followed by the pending-error check, so a core failure during the
            // delete surfaces here.
            wn_vector_wn_ProjectedPin_delete(vector);
            toCorvaneCException();
        });
}

// Surface mask.

void SolidWatchImpl::setIgnoredFaces(const FacesSet& faces)
{
    // The set is passed by its core handle; add and remove below take it the same way.
    wn_SolidWatch_setIgnoredFaces(impl(), faces.impl());
    toCorvaneCException();
}

void SolidWatchImpl::addIgnoredFaces(const FacesSet& faces)
{
    wn_SolidWatch_addIgnoredFaces(impl(), faces.impl());
    toCorvaneCException();
}

void SolidWatchImpl::removeFacesFromIgnored(const FacesSet& faces)
{
    wn_SolidWatch_removeFacesFromIgnored(impl(), faces.impl());
    toCorvaneCException();
}

void SolidWatchImpl::clearSurfaceMask()
{
    // Unchecked: a failure stays pending for the next check on this thread.
    wn_SolidWatch_clearSurfaceMask(impl());
}

std::unordered_set<std::int32_t> SolidWatchImpl::ignoredFaces()
{
    // The core set is read and then released through readThenRelease, as in pins().
    wn_hash_set_size_t* set = detail::requiredHandle(wn_SolidWatch_ignoredFaces(impl()), wn_hash_set_size_t_delete);
    return readThenRelease(
        [set] {
            const auto count = static_cast<std::int32_t>(checked(wn_hash_set_size_t_size(set)));
            std::unordered_set<std::int32_t> faces;
            if (count <= 0) {
                return faces;
            }
            // The iterator is advanced exactly count times; each size_t index is narrowed to 32
            // bits as it is inserted.
            wn_hash_set_iterator_size_t* at = wn_hash_set_size_t_begin(set);
            for (std::int32_t i = 0; i < count; ++i) {
                faces.insert(static_cast<std::int32_t>(wn_hash_set_iterator_size_t_get_value(at)));
                at = wn_hash_set_iterator_size_t_next_to(at);
            }
            return faces;
        },
        [set] {
            wn_hash_set_size_t_delete(set);
            toCorvaneCException();
        });
}

std::uint64_t SolidWatchImpl::ignoredFacesCount()
{
    return checked(wn_SolidWatch_ignoredFacesCount(impl()));
}

// Focal length.

void SolidWatchImpl::setStaticFocalLength(PixelFocalLength focalLength)
{
    wn_SolidWatch_setStaticFocalLength(impl(), focalLength.value);
    toCorvaneCException();
}

void SolidWatchImpl::setDefaultZoomFocalLength(PixelFocalLength focalLength)
{
    wn_SolidWatch_setDefaultZoomFocalLength(impl(), focalLength.value);
    toCorvaneCException();
}

void SolidWatchImpl::setZoomFocalLength(utils::Frame frame, PixelFocalLength focalLength)
{
    wn_SolidWatch_setZoomFocalLength(impl(), frame.frame, focalLength.value);
    toCorvaneCException();
}

PixelFocalLength SolidWatchImpl::focalLength(utils::Frame frame)
{
    // The frame's focal length is checked and returned as a PixelFocalLength.
    return PixelFocalLength{checked(wn_SolidWatch_getFocalLength(impl(), frame.frame))};
}

void SolidWatchImpl::recalculateModelForNewFocalLength(PixelFocalLength oldFocalLength, PixelFocalLength newFocalLength,
                                                       bool includeFrame, utils::Frame frame)
{
    wn_SolidWatch_recalculateModelForNewFocalLength(impl(), oldFocalLength.value, newFocalLength.value,
                                                    includeFrame ? 1 : 0, frame.frame);
    toCorvaneCException();
}

// Keyframes, results and matrices.

std::vector<utils::Frame> SolidWatchImpl::keyframes()
{
    return frames(wn_SolidWatch_keyframes(impl()));
}

std::vector<utils::Frame> SolidWatchImpl::trackframes()
{
    return frames(wn_SolidWatch_trackframes(impl()));
}

bool SolidWatchImpl::hasTrackframes()
{
    return checkedBoolean(wn_SolidWatch_hasTrackframes(impl()));
}

TrackframesRange SolidWatchImpl::trackframesRange()
{
    const wn_frameRange range = checked(wn_SolidWatch_trackframesRange(impl()));
    return TrackframesRange{utils::Frame{range.first}, utils::Frame{range.last}};
}

void SolidWatchImpl::setKeyframe(utils::Frame frame, const math::Mat4F& model)
{
    wn_SolidWatch_setKeyframe(impl(), frame.frame, toWnMat4(model));
    toCorvaneCException();
}

void SolidWatchImpl::setKeyframe(utils::Frame frame, const math::Mat4F& model, PixelFocalLength focalLength)
{
    // The camera input's image width is the divisor of the millimetre conversion below.
    const std::int32_t imageWidth = cameraInput_->imageSize().width;
    if (imageWidth <= 0) {
        // Millimetres would be infinite or negative: nothing the core could keep.
        throw utils::IllegalStateException("Can't convert a focal length for a camera image " +
                                           std::to_string(imageWidth) + " pixels wide.");
    }
    // Example: a focal length of 2400 pixels on an image 1920 wide gives 2400 × 36 / 1920 = 45
    // millimetres.
    const float millimetres = focalLength.value * FILM_WIDTH_MM / static_cast<float>(imageWidth);
    wn_SolidWatch_setKeyframeWithFocalLength(impl(), frame.frame, toWnMat4(model), millimetres);
    toCorvaneCException();
}

void SolidWatchImpl::removeKeyframe(utils::Frame frame)
{
    wn_SolidWatch_removeKeyframe(impl(), frame.frame);
    toCorvaneCException();
}

void SolidWatchImpl::removeTrack(utils::Frame frame)
{
    wn_SolidWatch_removeTrackBetweenKeyframes(impl(), frame.frame);
    toCorvaneCException();
}

void SolidWatchImpl::removeTrack(utils::Frame frame, Direction direction)
{
    // Forward is sent as 1 and any other direction as 0.
    wn_SolidWatch_removeTrackInDirection(impl(), frame.frame, isForward(direction) ? 1 : 0);
    toCorvaneCException();
}

void SolidWatchImpl::removeAllTrackAndKeyframes()
{
    wn_SolidWatch_removeAllTrackDataAndKeyframes(impl());
    toCorvaneCException();
}

void SolidWatchImpl::setDefaultModelMat(const math::Mat4F& model)
{
    wn_SolidWatch_setDefaultModelMat(impl(), toWnMat4(model));
    toCorvaneCException();
}

void SolidWatchImpl::setModelMat(utils::Frame frame, const math::Mat4F& model)
{
    wn_SolidWatch_updateModelMat(impl(), frame.frame, toWnMat4(model));
    toCorvaneCException();
}

math::Mat4F SolidWatchImpl::modelMat(utils::Frame frame)
{
    return toMat4F(checked(wn_SolidWatch_modelMat(impl(), frame.frame)));
}

math::Mat4F SolidWatchImpl::projectionMat(utils::Frame frame)
{
    return toMat4F(checked(wn_SolidWatch_projectionMat(impl(), frame.frame)));
}

math::Mat4F SolidWatchImpl::viewMat(utils::Frame frame)
{
    // The view comes from the camera input, not from the core tracker.
    return cameraInput_->view(frame);
}

// Surface queries.

std::optional<SurfacePoint> SolidWatchImpl::getSurfacePoint(utils::Frame frame, const math::Vec2F& imagePoint)
{
    // The core fills point.surfacePoint; the point is returned only when the core answers true.
    SurfacePoint point;
    if (!checkedBoolean(
            wn_SolidWatch_getSurfacePoint(impl(), frame.frame, toWnVec2(imagePoint), &point.surfacePoint))) {
        return std::nullopt;
    }
    return point;
}

std::optional<math::Vec3F> SolidWatchImpl::getPointFromSurface(utils::Frame frame, const SurfacePoint& point)
{
    wn_vec3 out{};
    // out stays zeroed unless the core answers true, and only then is it returned.
    if (!checkedBoolean(wn_SolidWatch_getPointFromSurface(impl(), frame.frame, &point.surfacePoint, &out))) {
        return std::nullopt;
    }
    return toVec3F(out);
}

std::optional<math::Mat4F> SolidWatchImpl::getModelBasePointFromSurface(utils::Frame frame, const SurfacePoint& point)
{
    wn_mat4x4 out{};
    if (!checkedBoolean(
            wn_SolidWatch_getModelOrientedPointFromSurface(impl(), frame.frame, &point.surfacePoint, &out))) {
        return std::nullopt;
    }
    return toMat4F(out);
}

std::optional<math::Mat4F> SolidWatchImpl::getNormalBasePointFromSurface(utils::Frame frame, const SurfacePoint& point)
{
    wn_mat4x4 out{};
    if (!checkedBoolean(
            wn_SolidWatch_getNormalBaseOrientedPointFromSurface(impl(), frame.frame, &point.surfacePoint, &out))) {
        return std::nullopt;
    }
    return toMat4F(out);
}

// State.

SolidWatchState SolidWatchImpl::serialize()
{
    // The text is checked for a pending error first; a null text after that raises instead of
    // being read.
    wn_string* text = checked(wn_SolidWatch_serialize(impl()));
    if (!text) {
        throw utils::IllegalStateException("SolidWatch state string can't be null.");
    }
    // takeWnString turns the core string into the state's text.
    return SolidWatchState{takeWnString(text)};
}

DeserializeStatus SolidWatchImpl::deserialize(const std::optional<SolidWatchState>& state)
{
    // A missing state is sent to the core as empty text; whether that text is accepted is the
    // core's answer.
    const std::string text = state ? state->text : std::string();
    // If this check throws, the auto near and far call below is skipped.
    const bool accepted = checkedBoolean(wn_SolidWatch_deserialize(impl(), text.c_str()));
    // Whatever the text held, the planes follow the geometry again.
    wn_SolidWatch_setAutoNearAndFar(impl(), 1);
    toCorvaneCException();
    return accepted ? DeserializeStatus::SUCCESS : DeserializeStatus::FAILED;
}

// Tracking and jobs.

bool SolidWatchImpl::trackFrame(utils::Frame frame, Direction direction, const std::optional<path::Path>& analysisFile)
{
    // path is kept in a local so the C string stays valid for the whole core call.
    const std::optional<std::string> path = textOf(analysisFile);
    const wn_bool tracked =
        checked(wn_SolidWatch_trackFrame(impl(), frame.frame, isForward(direction) ? 1 : 0, pathText(path)));
    // Only 1 means a frame was tracked; no other answer is an error here.
    return tracked == 1;
}

TrackerComputation SolidWatchImpl::trackAsync(utils::Frame frame, Direction direction,
                                              const std::optional<path::Path>& analysisFile)
{
    wn_SolidWatch* tracker = impl();
    const std::optional<std::string> path = textOf(analysisFile);
    // The computation is allocated on the tracker's own lifetime_, not on a lifetime from the
    // caller.
    return TrackerComputation(TrackerComputation::allocate(lifetime_, [&] {
        return wn_SolidWatch_trackAsync(tracker, frame.frame, isForward(direction) ? 1 : 0, pathText(path));
    }));
}

RefineComputation SolidWatchImpl::refineAsync(utils::Frame frame, const std::optional<path::Path>& analysisFile)
{
    wn_SolidWatch* tracker = impl();
    const std::optional<std::string> path = textOf(analysisFile);
    // Same as trackAsync, with no direction argument.
    return RefineComputation(RefineComputation::allocate(
        lifetime_, [&] { return wn_SolidWatch_refineAsync(tracker, frame.frame, pathText(path)); }));
}

RefineComputation SolidWatchImpl::refineAllAsync(const std::optional<path::Path>& analysisFile)
{
    wn_SolidWatch* tracker = impl();
    const std::optional<std::string> path = textOf(analysisFile);
    return RefineComputation(
        RefineComputation::allocate(lifetime_, [&] { return wn_SolidWatch_refineAllAsync(tracker, pathText(path)); }));
}

std::vector<utils::Frame> trackframesRangeList(Tracker& tracker)
{
    std::vector<utils::Frame> frames;
    // Without trackframes, the list is empty and the range is never asked for.
    if (!tracker.hasTrackframes()) {
        return frames;
    }
    const TrackframesRange range = tracker.trackframesRange();
    // The range's ends are passed to utils::FrameRange, and every frame it yields is pushed in
    // order.
    for (const utils::Frame frame : utils::FrameRange(range.from, range.to)) {
        frames.push_back(frame);
    }
    return frames;
}

} // namespace corvane::wn
