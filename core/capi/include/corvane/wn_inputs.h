/* What a host hands a tracker: structs of plain C callbacks for the geometry, the camera, the frames, a
   2-D mask per frame, the store of tracking results and two optional byte caches.

   Every struct starts with `data`, the host's own pointer, which the library passes as the first
   argument of each callback and never reads. Callbacks run on the thread of the library call that
   needs them, must return normally and must not be null.

   Lifetimes: the geometry, camera, image and cache structs are copied when a tracker is made (their
   callbacks and data must stay valid until it is deleted). The mask and results-storage structs are
   kept by address and must outlive the tracker: the mask struct is read at every call, the storage's
   callbacks at every call and its `data` once, when the tracker is made. */
#ifndef CORVANE_WN_INPUTS_H
#define CORVANE_WN_INPUTS_H

#include "corvane/wn_geo.h"

WN_EXTERN_C_BEGIN

/* Where a tracker's focal length comes from. Any other value is read as CAMERA. */
typedef enum wn_SolidWatchFocalLengthMode WN_ENUM_INT {
    wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH = 0, /* the camera's own projection */
    wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH = 1, /* one focal length for the clip */
    wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH = 2 /* a focal length per frame */
} wn_SolidWatchFocalLengthMode;

typedef struct wn_GeoInput {
    void* data;
    /* The key of the current geometry; change it whenever the geometry changes. No value: no geometry,
       and the call that needs one fails with wn_ErrorType_AbsentGeo. */
    wn_optional_wn_hash_t (*geoHash)(void* data);
    /* The current geometry, asked for only when the key changed. The library copies it; it stays the
       host's. Null fails as a missing geometry. */
    wn_Geo* (*geo)(void* data);
} wn_GeoInput;

/* Every matrix and focal length a host answers, here and in wn_SolidWatchResultsStorage, must be finite:
   one that is not fails the call that asked for it (kind 1, naming the callback). */
typedef struct wn_TrackerCameraInput {
    void* data;
    wn_mat4x4 (*projection)(void* data, wn_frame_t frame);
    wn_mat4x4 (*view)(void* data, wn_frame_t frame);
    /* Width and height of every frame in pixels. */
    wn_ImageSize (*imageSize)(void* data);
} wn_TrackerCameraInput;

typedef struct wn_ImageInput {
    void* data;
    wn_optional_wn_hash_t (*imageHash)(void* data, wn_frame_t frame);
    /* The clip's frames, both included. */
    wn_frame_t (*firstFrame)(void* data);
    wn_frame_t (*lastFrame)(void* data);
    /* The frame as linear RGB (wn_img3f_new or wn_img3f_from_data), bottom row first (wn_values.h),
       which passes to the library; null when the frame has no image. */
    wn_img3f* (*load)(void* data, wn_frame_t frame);
} wn_ImageInput;

/* The 2-D mask of a frame, returned by value, on the frame's grid (row 0 at the bottom, wn_values.h).
   `mask` is an 8-bit image (wn_img1b_new or wn_img1b_from_data) that passes to the library, or null for
   no mask. Features on non-zero pixels are dropped; with `inverted` set, those on zero pixels are.
   Features outside the image are kept. */
typedef struct wn_LoadedMask {
    wn_img1b* mask;
    wn_bool inverted;
} wn_LoadedMask;

typedef struct wn_Mask2DInput {
    void* data;
    wn_LoadedMask (*load2DMaskAt)(void* data, wn_frame_t frame);
} wn_Mask2DInput;

/* A byte cache keyed by content. */
typedef struct wn_CacheInput {
    void* data;
    /* On a hit, appends the stored bytes to `out` (an empty vector the library owns) and answers
       non-zero; on a miss answers 0. */
    wn_bool (*get)(void* data, wn_hash_t key, wn_vector_char* out);
    /* Stores a copy of `bytes` (valid during the call only); non-zero when stored. */
    wn_bool (*store)(void* data, wn_hash_t key, const wn_vector_char* bytes);
} wn_CacheInput;

/* The store of tracking results: model matrices by frame and the focal-length settings. The library
   reads and writes every result through it when needed and buffers nothing. */
typedef struct wn_SolidWatchResultsStorage {
    void* data;
    /* The frames holding a model matrix, ascending, as a vector that passes to the library; null for
       none. */
    wn_vector_wn_frame_t* (*trackframes)(void* data);
    wn_bool (*hasTrackframes)(void* data);
    /* First and last tracked frame; meaningful only while hasTrackframes answers non-zero. */
    wn_frameRange (*trackframesRange)(void* data);
    /* The model matrix where no frame holds one. */
    void (*setDefaultModelMat)(void* data, wn_mat4x4 model);
    wn_mat4x4 (*getDefaultModelMat)(void* data);
    void (*setModelMatAt)(void* data, wn_frame_t frame, wn_mat4x4 model);
    /* The stored matrix; between two stored frames the transform interpolated between them; beyond
       the ends the nearest end's; the default matrix when none is stored. */
    wn_mat4x4 (*modelMatAt)(void* data, wn_frame_t frame);
    wn_SolidWatchFocalLengthMode (*focalLengthMode)(void* data);
    /* Drops the per-frame zoom values. */
    void (*setCameraFocalLengthMode)(void* data);
    /* Drops the per-frame zoom values. */
    void (*setStaticFocalLengthMode)(void* data, float focalLength);
    /* Drops the per-frame zoom values unless the mode already was ZOOM. */
    void (*setZoomFocalLengthMode)(void* data, float defaultFocalLength);
    void (*setDefaultZoomFocalLength)(void* data, float focalLength);
    float (*getDefaultZoomFocalLength)(void* data);
    void (*setZoomFocalLengthAt)(void* data, wn_frame_t frame, float focalLength);
    /* The stored value; between two stored frames the linear blend; beyond the ends the nearest end's;
       the default zoom value when none is stored. */
    float (*zoomFocalLengthAt)(void* data, wn_frame_t frame);
    void (*setStaticFocalLength)(void* data, float focalLength);
    float (*staticFocalLength)(void* data);
    /* Forgets the frame's matrix, and in ZOOM mode its zoom value. */
    void (*removeTrackData)(void* data, wn_frame_t frame);
    /* The same for every frame from `from` to `to`, both included. Removing everything before or after
       a frame, or all, comes here with the smallest or largest 32-bit frame number as the open end. */
    void (*removeTrackDataRange)(void* data, wn_frame_t from, wn_frame_t to);
} wn_SolidWatchResultsStorage;

WN_EXTERN_C_END

#endif
