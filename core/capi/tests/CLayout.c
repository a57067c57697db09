/* The public header as a C99 host compiles it (-std=c99 -pedantic -Werror): the layouts hosts rely on,
   and a host routine written in C. */
#include "corvane/wn.h"

#include <stddef.h>

/* _Static_assert is C11; __extension__ keeps the C99 build free of warnings. */
#define WN_LAYOUT(condition) __extension__ _Static_assert(condition, #condition)

/* The element sizes of the seven vector families, in the order c_host_element_strides reports them
   (12, 8, 4, 4, 20, 1, 64). Because size_t must be 8 bytes, this file compiles only on targets
   where that holds. */
WN_LAYOUT(sizeof(wn_vec3) == 12);
WN_LAYOUT(sizeof(size_t) == 8);
WN_LAYOUT(sizeof(wn_frame_t) == 4);
WN_LAYOUT(sizeof(wn_bool) == 4);
WN_LAYOUT(sizeof(wn_ProjectedPin) == 20);
WN_LAYOUT(sizeof(char) == 1);
WN_LAYOUT(sizeof(wn_mat4x4) == 64);
WN_LAYOUT(sizeof(wn_Pin) == 36);
WN_LAYOUT(sizeof(wn_optional_wn_hash_t) == 16);

WN_LAYOUT(sizeof(wn_ErrorType) == 4);
WN_LAYOUT(sizeof(wn_hash_t) == 8);
WN_LAYOUT(sizeof(wn_vec2) == 8 && sizeof(wn_vec4) == 16);
/* Each column is a 16-byte wn_vec4, so column 3 starts at 3 × 16 = 48 with no padding between
   columns, and 4 × 16 gives the 64 asserted above. */
WN_LAYOUT(offsetof(wn_mat4x4, cols[3]) == 48);
WN_LAYOUT(sizeof(wn_SurfacePoint) == 24 && offsetof(wn_SurfacePoint, pointIds) == 12);
WN_LAYOUT(offsetof(wn_Pin, surfacePoint) == 8 && offsetof(wn_Pin, enabled) == 32);
WN_LAYOUT(offsetof(wn_ProjectedPin, projectedPos) == 8 && offsetof(wn_ProjectedPin, enabled) == 16);
/* The hash starts at byte 8, so whatever precedes it takes 8 bytes with its padding; 8 + 8 gives
   the 16 asserted above. */
WN_LAYOUT(offsetof(wn_optional_wn_hash_t, value) == 8);
WN_LAYOUT(sizeof(wn_optional_size_t) == 16 && sizeof(wn_optional_wn_frame_t) == 8);
WN_LAYOUT(sizeof(wn_Bbox) == 24 && sizeof(wn_frameRange) == 8);
WN_LAYOUT(sizeof(wn_ImageSize) == 16 && offsetof(wn_ImageSize, height) == 8);
WN_LAYOUT(sizeof(wn_Version) == 12);

/* Callback structs: pointer-sized fields in table order. */
WN_LAYOUT(sizeof(wn_GeoInput) == 24 && offsetof(wn_GeoInput, geo) == 16);
/* Four 8-byte fields sit at 0, 8, 16 and 24: the data pointer, then the three callbacks, with view
   third and imageSize fourth, 4 × 8 = 32. */
WN_LAYOUT(sizeof(wn_TrackerCameraInput) == 32 && offsetof(wn_TrackerCameraInput, view) == 16 &&
          offsetof(wn_TrackerCameraInput, imageSize) == 24);
WN_LAYOUT(sizeof(wn_ImageInput) == 40 && offsetof(wn_ImageInput, imageHash) == 8 &&
          offsetof(wn_ImageInput, lastFrame) == 24 && offsetof(wn_ImageInput, load) == 32);
WN_LAYOUT(sizeof(wn_Mask2DInput) == 16 && offsetof(wn_Mask2DInput, load2DMaskAt) == 8);
WN_LAYOUT(sizeof(wn_LoadedMask) == 16 && offsetof(wn_LoadedMask, inverted) == 8);
WN_LAYOUT(sizeof(wn_CacheInput) == 24 && offsetof(wn_CacheInput, get) == 8 && offsetof(wn_CacheInput, store) == 16);
WN_LAYOUT(sizeof(wn_SolidWatchResultsStorage) == 160);
/* With 8-byte slots, the offsets name positions: trackframes is slot 1, focalLengthMode slot 8 and
   removeTrackDataRange the last, slot 19, since 152 + 8 = 160. */
WN_LAYOUT(offsetof(wn_SolidWatchResultsStorage, trackframes) == 8 &&
          offsetof(wn_SolidWatchResultsStorage, getDefaultModelMat) == 40 &&
          offsetof(wn_SolidWatchResultsStorage, focalLengthMode) == 64 &&
          offsetof(wn_SolidWatchResultsStorage, zoomFocalLengthAt) == 120 &&
          offsetof(wn_SolidWatchResultsStorage, removeTrackData) == 144 &&
          offsetof(wn_SolidWatchResultsStorage, removeTrackDataRange) == 152);
WN_LAYOUT(sizeof(wn_precalc_CalculationClient) == 24 && offsetof(wn_precalc_CalculationClient, loadImage) == 8 &&
          offsetof(wn_precalc_CalculationClient, onProgress) == 16);
WN_LAYOUT(sizeof(wn_SolidWatchFocalLengthMode) == 4 && sizeof(wn_precalc_ProgressStatus) == 4);
/* Enumerator values a C host may store or compare as plain numbers. */
WN_LAYOUT(wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH == 2 && wn_precalc_ProgressStatus_CANCEL == 1);

/* The distance in bytes between elements 0 and 1 of each vector family, as a C host computes it. */
void c_host_element_strides(size_t strides[7])
{
    /* Each family gets its own handle, asks for room for two elements, then compares element 1's
       address with the start of the data. */
    wn_vector_wn_vec3* vec3 = wn_vector_wn_vec3_new();
    wn_vector_size_t* sizes = wn_vector_size_t_new();
    wn_vector_wn_frame_t* frames = wn_vector_wn_frame_t_new();
    wn_vector_wn_bool* flags = wn_vector_wn_bool_new();
    wn_vector_wn_ProjectedPin* pins = wn_vector_wn_ProjectedPin_new();
    wn_vector_char* bytes = wn_vector_char_new();
    wn_vector_wn_mat4x4* matrices = wn_vector_wn_mat4x4_new();
    wn_vector_wn_vec3_reserve(vec3, 2);
    wn_vector_size_t_reserve(sizes, 2);
    wn_vector_wn_frame_t_reserve(frames, 2);
    wn_vector_wn_bool_reserve(flags, 2);
    wn_vector_wn_ProjectedPin_reserve(pins, 2);
    wn_vector_char_reserve(bytes, 2);
    wn_vector_wn_mat4x4_reserve(matrices, 2);
    /* Both pointers are cast to const char* so the difference counts bytes, not elements; for
       wn_vec3 this gives 12. */
    strides[0] = (size_t)((const char*)wn_vector_wn_vec3_at(vec3, 1) - (const char*)wn_vector_wn_vec3_dataArray(vec3));
    strides[1] = (size_t)((const char*)wn_vector_size_t_at(sizes, 1) - (const char*)wn_vector_size_t_dataArray(sizes));
    strides[2] =
        (size_t)((const char*)wn_vector_wn_frame_t_at(frames, 1) - (const char*)wn_vector_wn_frame_t_dataArray(frames));
    strides[3] =
        (size_t)((const char*)wn_vector_wn_bool_at(flags, 1) - (const char*)wn_vector_wn_bool_dataArray(flags));
    strides[4] = (size_t)((const char*)wn_vector_wn_ProjectedPin_at(pins, 1) -
                          (const char*)wn_vector_wn_ProjectedPin_dataArray(pins));
    /* No cast is needed here because the elements are already single bytes. */
    strides[5] = (size_t)(wn_vector_char_at(bytes, 1) - wn_vector_char_dataArray(bytes));
    strides[6] = (size_t)((const char*)wn_vector_wn_mat4x4_at(matrices, 1) -
                          (const char*)wn_vector_wn_mat4x4_dataArray(matrices));
    /* The strides are plain numbers, so they stay valid after every handle is freed with its own
       delete. */
    wn_vector_wn_vec3_delete(vec3);
    wn_vector_size_t_delete(sizes);
    wn_vector_wn_frame_t_delete(frames);
    wn_vector_wn_bool_delete(flags);
    wn_vector_wn_ProjectedPin_delete(pins);
    wn_vector_char_delete(bytes);
    wn_vector_wn_mat4x4_delete(matrices);
}

/* A C host reading a face-id set the documented way; answers the sum of the values and how many it saw. */
size_t c_host_sum_of_set(const wn_hash_set_size_t* set, size_t* visited)
{
    /* The count is read first and the loop runs to it rather than testing for an end; with {3, 40,
       500} it gives sum 543 and visited 3. On an empty set n is 0 and begin's iterator is never
       read. */
    size_t n = wn_hash_set_size_t_size(set);
    wn_hash_set_iterator_size_t* it = wn_hash_set_size_t_begin(set);
    size_t sum = 0;
    size_t i;
    *visited = 0;
    for (i = 0; i < n; ++i) {
        sum += wn_hash_set_iterator_size_t_get_value(it);
        /* The iterator from next_to replaces the old one. The host frees none, since the set holds
           those it hands out in its iterators list. */
        it = wn_hash_set_iterator_size_t_next_to(it);
        ++*visited;
    }
    return sum;
}
