/* Values passed by value (vectors, matrices, pins, ranges, optionals) and the containers passed as
   opaque handles: strings, vectors, an integer set with its iterator, images and a mutex.

   Every handle belongs to the caller until its _delete, which accepts null. A function given a null,
   deleted or wrong handle fails (kind 1, "Invalid <type> handle."), except the element addresses
   (_at) and the pixel get and set functions, which are single address computations with no test. */
#ifndef CORVANE_WN_VALUES_H
#define CORVANE_WN_VALUES_H

#include "corvane/wn_common.h"

WN_EXTERN_C_BEGIN

typedef struct wn_vec2 {
    float x;
    float y;
} wn_vec2;

typedef struct wn_vec3 {
    float x;
    float y;
    float z;
} wn_vec3;

typedef struct wn_vec4 {
    float x;
    float y;
    float z;
    float w;
} wn_vec4;

/* Column-major: cols[c] is column c, its x, y, z, w are rows 0 to 3. A translation lives in cols[3]. */
typedef struct wn_mat4x4 {
    wn_vec4 cols[4];
} wn_mat4x4;

/* A point on a geometry: weights of three points given by their flat indices. */
typedef struct wn_SurfacePoint {
    wn_vec3 barycentric;
    uint32_t pointIds[3];
} wn_SurfacePoint;

typedef struct wn_Pin {
    wn_vec2 imgPos;
    wn_SurfacePoint surfacePoint;
    wn_bool enabled;
} wn_Pin;

typedef struct wn_ProjectedPin {
    wn_vec2 imgPos;
    wn_vec2 projectedPos;
    wn_bool enabled;
} wn_ProjectedPin;

typedef struct wn_Bbox {
    wn_vec3 min;
    wn_vec3 max;
} wn_Bbox;

/* Inclusive; first > last is empty, {1, 0} being the library's empty range. */
typedef struct wn_frameRange {
    wn_frame_t first;
    wn_frame_t last;
} wn_frameRange;

typedef struct wn_optional_size_t {
    wn_bool hasValue;
    size_t value;
} wn_optional_size_t;

typedef struct wn_optional_wn_hash_t {
    wn_bool hasValue;
    wn_hash_t value;
} wn_optional_wn_hash_t;

typedef struct wn_optional_wn_frame_t {
    wn_bool hasValue;
    wn_frame_t value;
} wn_optional_wn_frame_t;

typedef struct wn_ImageSize {
    size_t width;
    size_t height;
} wn_ImageSize;

/* Strings: library texts are UTF-8. */
typedef struct wn_string wn_string;
/* Valid until the string is deleted. */
WN_API const char* wn_string_c_str(const wn_string* string) WN_NOEXCEPT;
WN_API void wn_string_delete(wn_string* string) WN_NOEXCEPT;

/* Vectors: seven element types with the same operations. _reserve(n) makes room for at least n
   elements (more than the largest count fails and leaves the vector); _pushBack appends, growing
   geometrically; _dataArray is null until the vector first has storage; _at(i) is the address of
   element i, not tested against the size. Element addresses stay valid until the vector grows. */
typedef struct wn_vector_wn_vec3 wn_vector_wn_vec3;
WN_API wn_vector_wn_vec3* wn_vector_wn_vec3_new(void) WN_NOEXCEPT;
WN_API void wn_vector_wn_vec3_reserve(wn_vector_wn_vec3* vector, size_t count) WN_NOEXCEPT;
WN_API void wn_vector_wn_vec3_pushBack(wn_vector_wn_vec3* vector, wn_vec3 value) WN_NOEXCEPT;
WN_API size_t wn_vector_wn_vec3_size(const wn_vector_wn_vec3* vector) WN_NOEXCEPT;
WN_API const wn_vec3* wn_vector_wn_vec3_dataArray(const wn_vector_wn_vec3* vector) WN_NOEXCEPT;
WN_API wn_vec3* wn_vector_wn_vec3_at(wn_vector_wn_vec3* vector, size_t index) WN_NOEXCEPT;
WN_API void wn_vector_wn_vec3_delete(wn_vector_wn_vec3* vector) WN_NOEXCEPT;

typedef struct wn_vector_size_t wn_vector_size_t;
WN_API wn_vector_size_t* wn_vector_size_t_new(void) WN_NOEXCEPT;
WN_API void wn_vector_size_t_reserve(wn_vector_size_t* vector, size_t count) WN_NOEXCEPT;
WN_API void wn_vector_size_t_pushBack(wn_vector_size_t* vector, size_t value) WN_NOEXCEPT;
WN_API size_t wn_vector_size_t_size(const wn_vector_size_t* vector) WN_NOEXCEPT;
WN_API const size_t* wn_vector_size_t_dataArray(const wn_vector_size_t* vector) WN_NOEXCEPT;
WN_API size_t* wn_vector_size_t_at(wn_vector_size_t* vector, size_t index) WN_NOEXCEPT;
WN_API void wn_vector_size_t_delete(wn_vector_size_t* vector) WN_NOEXCEPT;

typedef struct wn_vector_wn_frame_t wn_vector_wn_frame_t;
WN_API wn_vector_wn_frame_t* wn_vector_wn_frame_t_new(void) WN_NOEXCEPT;
WN_API void wn_vector_wn_frame_t_reserve(wn_vector_wn_frame_t* vector, size_t count) WN_NOEXCEPT;
WN_API void wn_vector_wn_frame_t_pushBack(wn_vector_wn_frame_t* vector, wn_frame_t value) WN_NOEXCEPT;
WN_API size_t wn_vector_wn_frame_t_size(const wn_vector_wn_frame_t* vector) WN_NOEXCEPT;
WN_API const wn_frame_t* wn_vector_wn_frame_t_dataArray(const wn_vector_wn_frame_t* vector) WN_NOEXCEPT;
WN_API wn_frame_t* wn_vector_wn_frame_t_at(wn_vector_wn_frame_t* vector, size_t index) WN_NOEXCEPT;
WN_API void wn_vector_wn_frame_t_delete(wn_vector_wn_frame_t* vector) WN_NOEXCEPT;

typedef struct wn_vector_wn_bool wn_vector_wn_bool;
WN_API wn_vector_wn_bool* wn_vector_wn_bool_new(void) WN_NOEXCEPT;
WN_API void wn_vector_wn_bool_reserve(wn_vector_wn_bool* vector, size_t count) WN_NOEXCEPT;
WN_API void wn_vector_wn_bool_pushBack(wn_vector_wn_bool* vector, wn_bool value) WN_NOEXCEPT;
WN_API size_t wn_vector_wn_bool_size(const wn_vector_wn_bool* vector) WN_NOEXCEPT;
WN_API const wn_bool* wn_vector_wn_bool_dataArray(const wn_vector_wn_bool* vector) WN_NOEXCEPT;
WN_API wn_bool* wn_vector_wn_bool_at(wn_vector_wn_bool* vector, size_t index) WN_NOEXCEPT;
WN_API void wn_vector_wn_bool_delete(wn_vector_wn_bool* vector) WN_NOEXCEPT;

typedef struct wn_vector_wn_ProjectedPin wn_vector_wn_ProjectedPin;
WN_API wn_vector_wn_ProjectedPin* wn_vector_wn_ProjectedPin_new(void) WN_NOEXCEPT;
WN_API void wn_vector_wn_ProjectedPin_reserve(wn_vector_wn_ProjectedPin* vector, size_t count) WN_NOEXCEPT;
WN_API void wn_vector_wn_ProjectedPin_pushBack(wn_vector_wn_ProjectedPin* vector, wn_ProjectedPin value) WN_NOEXCEPT;
WN_API size_t wn_vector_wn_ProjectedPin_size(const wn_vector_wn_ProjectedPin* vector) WN_NOEXCEPT;
WN_API const wn_ProjectedPin* wn_vector_wn_ProjectedPin_dataArray(const wn_vector_wn_ProjectedPin* vector) WN_NOEXCEPT;
WN_API wn_ProjectedPin* wn_vector_wn_ProjectedPin_at(wn_vector_wn_ProjectedPin* vector, size_t index) WN_NOEXCEPT;
WN_API void wn_vector_wn_ProjectedPin_delete(wn_vector_wn_ProjectedPin* vector) WN_NOEXCEPT;

typedef struct wn_vector_char wn_vector_char;
WN_API wn_vector_char* wn_vector_char_new(void) WN_NOEXCEPT;
WN_API void wn_vector_char_reserve(wn_vector_char* vector, size_t count) WN_NOEXCEPT;
WN_API void wn_vector_char_pushBack(wn_vector_char* vector, char value) WN_NOEXCEPT;
WN_API size_t wn_vector_char_size(const wn_vector_char* vector) WN_NOEXCEPT;
WN_API const char* wn_vector_char_dataArray(const wn_vector_char* vector) WN_NOEXCEPT;
WN_API char* wn_vector_char_at(wn_vector_char* vector, size_t index) WN_NOEXCEPT;
WN_API void wn_vector_char_delete(wn_vector_char* vector) WN_NOEXCEPT;

typedef struct wn_vector_wn_mat4x4 wn_vector_wn_mat4x4;
WN_API wn_vector_wn_mat4x4* wn_vector_wn_mat4x4_new(void) WN_NOEXCEPT;
WN_API void wn_vector_wn_mat4x4_reserve(wn_vector_wn_mat4x4* vector, size_t count) WN_NOEXCEPT;
WN_API void wn_vector_wn_mat4x4_pushBack(wn_vector_wn_mat4x4* vector, wn_mat4x4 value) WN_NOEXCEPT;
WN_API size_t wn_vector_wn_mat4x4_size(const wn_vector_wn_mat4x4* vector) WN_NOEXCEPT;
WN_API const wn_mat4x4* wn_vector_wn_mat4x4_dataArray(const wn_vector_wn_mat4x4* vector) WN_NOEXCEPT;
WN_API wn_mat4x4* wn_vector_wn_mat4x4_at(wn_vector_wn_mat4x4* vector, size_t index) WN_NOEXCEPT;
WN_API void wn_vector_wn_mat4x4_delete(wn_vector_wn_mat4x4* vector) WN_NOEXCEPT;

/* A set of integers (face ids). To read it: n = _size, it = _begin, then n times get_value and
   next_to (which moves `it` and returns it). Iterators belong to their set, die with it and are
   never deleted by the host; one made before the set changed fails (kind 1). */
typedef struct wn_hash_set_size_t wn_hash_set_size_t;
typedef struct wn_hash_set_iterator_size_t wn_hash_set_iterator_size_t;
WN_API wn_hash_set_size_t* wn_hash_set_size_t_new(void) WN_NOEXCEPT;
WN_API void wn_hash_set_size_t_add(wn_hash_set_size_t* set, const size_t* value) WN_NOEXCEPT;
WN_API void wn_hash_set_size_t_remove(wn_hash_set_size_t* set, size_t value) WN_NOEXCEPT;
WN_API size_t wn_hash_set_size_t_size(const wn_hash_set_size_t* set) WN_NOEXCEPT;
WN_API wn_hash_set_iterator_size_t* wn_hash_set_size_t_begin(const wn_hash_set_size_t* set) WN_NOEXCEPT;
WN_API size_t wn_hash_set_iterator_size_t_get_value(const wn_hash_set_iterator_size_t* iterator) WN_NOEXCEPT;
WN_API wn_hash_set_iterator_size_t*
wn_hash_set_iterator_size_t_next_to(wn_hash_set_iterator_size_t* iterator) WN_NOEXCEPT;
WN_API void wn_hash_set_size_t_delete(wn_hash_set_size_t* set) WN_NOEXCEPT;

/* Images: `height` rows of `width` pixels, pixels addressed (row, column). Rows run up the picture:
   row 0 is its bottom row and row height - 1 its top row, the camera's Y axis pointing up (wn_math.h);
   columns run from left to right. A host holding a frame top row first hands its last row over first.
   A frame's 2-D mask (wn_LoadedMask) lies on the same grid: its pixel (r, c) covers the frame's pixel
   (r, c). Image points are (x, y) in pixels of that grid, x the column and y the row, so y grows
   upwards and the centre of pixel (r, c) is the point (c, r): the points given to the pin and surface
   calls, pins' image and projected positions, the mask painter's centre and rectangle, and
   wn_math_project of projection x view x model. Sizes (wn_ImageSize, an analysis's width and height)
   give the columns as width and the rows as height; wn_math_projMat puts the principal point at
   (width / 2, height / 2).
   wn_img3f pixels are linear RGB floats in the order of the wn_vec3 members; wn_img1b pixels are one
   byte. Images returned by host callbacks pass to the library, which deletes them. */
typedef struct wn_img3f wn_img3f;
/* Contents undefined; a negative size fails (kind 1). */
WN_API wn_img3f* wn_img3f_new(int width, int height) WN_NOEXCEPT;
/* Pixel (r, c) is data[r * width + c]; sides beyond INT_MAX fail (kind 1). */
WN_API wn_img3f* wn_img3f_from_data(size_t width, size_t height, const wn_vec3* data) WN_NOEXCEPT;
WN_API size_t wn_img3f_width(const wn_img3f* image) WN_NOEXCEPT;
WN_API size_t wn_img3f_height(const wn_img3f* image) WN_NOEXCEPT;
WN_API wn_vec3 wn_img3f_get(const wn_img3f* image, int row, int column) WN_NOEXCEPT;
WN_API void wn_img3f_set(wn_img3f* image, int row, int column, wn_vec3 value) WN_NOEXCEPT;
/* Copies `width` values into row `row`; a row outside the image fails (kind 1). */
WN_API void wn_img3f_setRow(wn_img3f* image, int row, const wn_vec3* values) WN_NOEXCEPT;
WN_API void wn_img3f_delete(wn_img3f* image) WN_NOEXCEPT;

typedef struct wn_img1b wn_img1b;
WN_API wn_img1b* wn_img1b_new(int width, int height) WN_NOEXCEPT;
WN_API wn_img1b* wn_img1b_from_data(size_t width, size_t height, const char* data) WN_NOEXCEPT;
WN_API char wn_img1b_get(const wn_img1b* image, int row, int column) WN_NOEXCEPT;
WN_API void wn_img1b_set(wn_img1b* image, int row, int column, char value) WN_NOEXCEPT;
WN_API void wn_img1b_delete(wn_img1b* image) WN_NOEXCEPT;

/* For hosts that need exclusion between their threads; the library never locks it itself. */
typedef struct wn_mutex wn_mutex;
WN_API wn_mutex* wn_mutex_new(void) WN_NOEXCEPT;
WN_API void wn_mutex_lock(wn_mutex* mutex) WN_NOEXCEPT;
/* The calling thread must hold the mutex. */
WN_API void wn_mutex_unlock(wn_mutex* mutex) WN_NOEXCEPT;
/* The mutex must be unlocked. */
WN_API void wn_mutex_delete(wn_mutex* mutex) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
