// A plug-in results storage as the core's callback table.
#include "corvane/wn/ResultsStorage.h"

#include "CallbackStruct.h"
#include "corvane/wn/Safe.h"

namespace corvane::wn {

namespace {

// The all-zero matrix is the fallback answer of the matrix getters when the storage throws.
constexpr wn_mat4x4 ZERO_MATRIX{};

ResultsStorage& storageOf(void* data)
{
    // The reference keeps the storage alive for the whole callback.
    return *detail::toImpl<ResultsStorage>(data);
}

// A new core vector of the frames in order; the core takes it.
wn_vector_wn_frame_t* toCoreFrames(const std::vector<utils::Frame>& frames)
{
    wn_vector_wn_frame_t* vector = wn_vector_wn_frame_t_new();
    // A null vector from the core raises here; the calling callback then answers with its null
    // fallback.
    if (!vector) {
        throw utils::NullReferenceException();
    }
    // Space is reserved once, then the frames are pushed in the order the storage returned them.
    wn_vector_wn_frame_t_reserve(vector, frames.size());
    for (const utils::Frame frame : frames) {
        wn_vector_wn_frame_t_pushBack(vector, frame.frame);
    }
    return vector;
}

// Every callback does the same: turn data back into the ResultsStorage, call the matching method,
// and convert the types between core and plug-in.
void fill(wn_SolidWatchResultsStorage& s)
{
    s.trackframes = [](void* data) noexcept {
        return guardedCallback(static_cast<wn_vector_wn_frame_t*>(nullptr),
                               [data] { return toCoreFrames(storageOf(data).trackframes()); });
    };
    s.hasTrackframes = [](void* data) noexcept {
        // The plug-in bool becomes 1 or 0; a throwing storage answers 0, that is, no trackframes.
        return guardedCallback(wn_bool{0}, [data] { return wn_bool{storageOf(data).hasTrackframes() ? 1 : 0}; });
    };
    s.trackframesRange = [](void* data) noexcept {
        // A throwing storage answers the range {0, 0}.
        return guardedCallback(wn_frameRange{0, 0}, [data] {
            const TrackframesRange range = storageOf(data).trackframesRange();
            // from and to map to the core range's two fields in that order.
            return wn_frameRange{range.from.frame, range.to.frame};
        });
    };
    s.setDefaultModelMat = [](void* data, wn_mat4x4 model) noexcept {
        // model is captured by reference, which holds because the lambda runs before the callback
        // returns.
        guardedCallback([data, &model] { storageOf(data).setDefaultModelMat(toMat4F(model)); });
    };
    s.getDefaultModelMat = [](void* data) noexcept {
        // A throwing storage answers the zero matrix rather than an identity matrix.
        return guardedCallback(ZERO_MATRIX, [data] { return toWnMat4(storageOf(data).getDefaultModelMat()); });
    };
    s.setModelMatAt = [](void* data, wn_frame_t frame, wn_mat4x4 model) noexcept {
        guardedCallback([data, frame, &model] { storageOf(data).setModelMatAt(utils::Frame{frame}, toMat4F(model)); });
    };
    s.modelMatAt = [](void* data, wn_frame_t frame) noexcept {
        return guardedCallback(ZERO_MATRIX,
                               [data, frame] { return toWnMat4(storageOf(data).modelMatAt(utils::Frame{frame})); });
    };
    s.focalLengthMode = [](void* data) noexcept {
        // A throwing storage answers the camera focal length mode.
        return guardedCallback(wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH,
                               [data] { return toWn(storageOf(data).focalLengthMode()); });
    };
    s.setCameraFocalLengthMode = [](void* data) noexcept {
        guardedCallback([data] { storageOf(data).setCameraFocalLengthMode(); });
    };
    s.setStaticFocalLengthMode = [](void* data, float value) noexcept {
        // The core's float is wrapped as PixelFocalLength as it is, with no unit conversion.
        guardedCallback([data, value] { storageOf(data).setStaticFocalLengthMode(PixelFocalLength{value}); });
    };
    s.setZoomFocalLengthMode = [](void* data, float value) noexcept {
        guardedCallback([data, value] { storageOf(data).setZoomFocalLengthMode(PixelFocalLength{value}); });
    };
    s.setDefaultZoomFocalLength = [](void* data, float value) noexcept {
        guardedCallback([data, value] { storageOf(data).setDefaultZoomFocalLength(PixelFocalLength{value}); });
    };
    s.getDefaultZoomFocalLength = [](void* data) noexcept {
        // The float inside PixelFocalLength is returned as is; a throwing storage answers 0.
        return guardedCallback(0.0f, [data] { return storageOf(data).getDefaultZoomFocalLength().value; });
    };
    s.setZoomFocalLengthAt = [](void* data, wn_frame_t frame, float value) noexcept {
        guardedCallback([data, frame, value] {
            storageOf(data).setZoomFocalLengthAt(utils::Frame{frame}, PixelFocalLength{value});
        });
    };
    s.zoomFocalLengthAt = [](void* data, wn_frame_t frame) noexcept {
        // Unlike the default zoom getter, a throwing storage answers 1.0 here.
        return guardedCallback(1.0f,
                               [data, frame] { return storageOf(data).zoomFocalLengthAt(utils::Frame{frame}).value; });
    };
    s.setStaticFocalLength = [](void* data, float value) noexcept {
        guardedCallback([data, value] { storageOf(data).setStaticFocalLength(PixelFocalLength{value}); });
    };
    s.staticFocalLength = [](void* data) noexcept {
        // A throwing storage answers 1.0, the same fallback as the per-frame zoom getter.
        return guardedCallback(1.0f, [data] { return storageOf(data).staticFocalLength().value; });
    };
    s.removeTrackData = [](void* data, wn_frame_t frame) noexcept {
        guardedCallback([data, frame] { storageOf(data).removeTrackData(utils::Frame{frame}); });
    };
    s.removeTrackDataRange = [](void* data, wn_frame_t from, wn_frame_t to) noexcept {
        // The range callback maps onto the two-frame overload of removeTrackData, with from and to
        // in that order.
        guardedCallback([data, from, to] { storageOf(data).removeTrackData(utils::Frame{from}, utils::Frame{to}); });
    };
}

} // namespace

wn_SolidWatchResultsStorage* toWnResultsStorage(const std::shared_ptr<ResultsStorage>& storage,
                                                const utils::Lifetime& lifetime)
{
    // The table is allocated on `lifetime`, carries `storage` as its data pointer, and is filled
    // by fill above.
    return detail::allocateCallbackStruct<wn_SolidWatchResultsStorage>(lifetime, storage, fill);
}

} // namespace corvane::wn
