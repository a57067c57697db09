/* File and geometry utilities. Paths are NUL-terminated UTF-8 texts; lists are built mesh after mesh
   from the geometry as stored, with no transform applied. */
#ifndef CORVANE_WN_UTILS_H
#define CORVANE_WN_UTILS_H

#include "corvane/wn_geo.h"

WN_EXTERN_C_BEGIN

/* The data folder: CORVANE_DATA_PATH when set and not empty, else "data" beside the library's folder. */
WN_API wn_string* wn_utils_getCurrentDataPath(void) WN_NOEXCEPT;
/* The posed geometry of a model file (FBX, Collada, OBJ, ...); a file that cannot be imported fails
   with wn_ErrorType_AbsentGeo and the importer's text. */
WN_API wn_Geo* wn_utils_loadGeo(const char* path) WN_NOEXCEPT;
/* 1 when the file was written, 0 when the writer failed. */
WN_API int wn_utils_writeGeoAsFbx(const wn_Geo* geo, const char* path) WN_NOEXCEPT;
/* Key i is (frames[i], modelMatrices[i]) at 24 frames per second; no frames write a still geometry. */
WN_API int wn_utils_writeGeoAsFbxWithAnimations(const wn_Geo* geo, const wn_vector_wn_frame_t* frames,
                                                const wn_vector_wn_mat4x4* modelMatrices, const char* path) WN_NOEXCEPT;
WN_API int wn_utils_writeGeoAsObj(const wn_Geo* geo, const char* path) WN_NOEXCEPT;
/* One normal per point in flat order: stored per-point normals, else the normal of the last face
   corner or face that uses the point; (0, 0, 0) for points in no face. */
WN_API wn_vector_wn_vec3* wn_utils_getOrGeneratePointBasedNormals(const wn_Geo* geo) WN_NOEXCEPT;
/* Point pairs of every face outline: (p0, p1), ..., (pn-1, p0) for faces of three or more corners. */
WN_API wn_vector_wn_vec3* wn_utils_getLines(const wn_Geo* geo) WN_NOEXCEPT;
/* The face normal of each point of wn_utils_getLines. */
WN_API wn_vector_wn_vec3* wn_utils_getNormalsForLines(const wn_Geo* geo) WN_NOEXCEPT;
/* Point triples fanned from each face's first corner. */
WN_API wn_vector_wn_vec3* wn_utils_getIndependentTriangles(const wn_Geo* geo) WN_NOEXCEPT;
/* Without points: min 3.4028235e38 and max -3.4028235e38 on every axis. */
WN_API wn_Bbox wn_utils_calculateBbox(const wn_Geo* geo) WN_NOEXCEPT;
/* The model matrix that puts the geometry's box centred in front of the camera, filling the image. */
WN_API wn_mat4x4 wn_utils_centerGeo(const wn_Geo* geo, wn_mat4x4 projection, wn_mat4x4 view) WN_NOEXCEPT;
/* 1 when anything exists at the path (links followed), else 0. */
WN_API int wn_utils_fileExists(const char* path) WN_NOEXCEPT;
/* Creates the folder and its missing parents: 1 when a folder was created, 0 when it existed or could
   not be created. */
WN_API int wn_utils_createDirectory(const char* path) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
