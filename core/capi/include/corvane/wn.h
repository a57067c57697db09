/* The core library's C interface, as far as the plug-in uses it so far: float RGB images. */
#ifndef CORVANE_WN_H
#define CORVANE_WN_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct wn_vec3 {
    float x;
    float y;
    float z;
} wn_vec3;

/* A float RGB image: rows of pixels, each pixel three floats (red, green, blue); row 0 is the top row. */
typedef struct wn_img3f wn_img3f;

/* A new image of `height` rows and `width` columns, contents undefined; null on failure (the failure
   is kept as the library's last error). */
wn_img3f* wn_img3f_new(int width, int height);

/* Copies `width` pixels from `values` into row `row`. Nothing is checked: the image must not be null,
   the row must lie inside it and `values` must hold a whole row. */
void wn_img3f_setRow(wn_img3f* image, int row, const wn_vec3* values);

#ifdef __cplusplus
}
#endif

#endif
