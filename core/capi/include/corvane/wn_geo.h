/* Geometry handles: geometries (meshes numbered flat, points and faces counted across meshes),
   meshes, a mesh builder, the built-in primitives, the head primitive and the 3-D mask painter.
   Indices outside their range fail (kind 1) with the neutral value. */
#ifndef CORVANE_WN_GEO_H
#define CORVANE_WN_GEO_H

#include "corvane/wn_values.h"

WN_EXTERN_C_BEGIN

typedef struct wn_Geo wn_Geo;
typedef struct wn_Mesh wn_Mesh;
typedef struct wn_MeshBuilder wn_MeshBuilder;
typedef struct wn_Mask3dPaint wn_Mask3dPaint;

WN_API wn_Geo* wn_Geo_new(void) WN_NOEXCEPT;
/* Appends a copy of the mesh; its points and faces are numbered after those of earlier meshes. */
WN_API void wn_Geo_addMesh(wn_Geo* geo, const wn_Mesh* mesh) WN_NOEXCEPT;
/* All points in flat order. */
WN_API wn_vector_wn_vec3* wn_Geo_geoVertices(const wn_Geo* geo) WN_NOEXCEPT;
WN_API size_t wn_Geo_meshesCount(const wn_Geo* geo) WN_NOEXCEPT;
WN_API size_t wn_Geo_facesCount(const wn_Geo* geo) WN_NOEXCEPT;
WN_API size_t wn_Geo_pointsCount(const wn_Geo* geo) WN_NOEXCEPT;
/* A copy of mesh `index`. */
WN_API wn_Mesh* wn_Geo_mesh(const wn_Geo* geo, size_t index) WN_NOEXCEPT;
WN_API void wn_Geo_delete(wn_Geo* geo) WN_NOEXCEPT;

WN_API size_t wn_Mesh_facesCount(const wn_Mesh* mesh) WN_NOEXCEPT;
WN_API size_t wn_Mesh_pointsCount(const wn_Mesh* mesh) WN_NOEXCEPT;
WN_API wn_vec3 wn_Mesh_point(const wn_Mesh* mesh, size_t index) WN_NOEXCEPT;
WN_API size_t wn_Mesh_faceSize(const wn_Mesh* mesh, size_t face) WN_NOEXCEPT;
/* The point index of a corner of a face. */
WN_API uint32_t wn_Mesh_facePoint(const wn_Mesh* mesh, size_t face, size_t corner) WN_NOEXCEPT;
WN_API void wn_Mesh_delete(wn_Mesh* mesh) WN_NOEXCEPT;

/* Builds a mesh of points and faces (no normals, no UVs). */
WN_API wn_MeshBuilder* wn_MeshBuilder_new(void) WN_NOEXCEPT;
WN_API void wn_MeshBuilder_addPoint(wn_MeshBuilder* builder, wn_vec3 point) WN_NOEXCEPT;
/* One face of `count` corners, the point indices in order; a negative index fails (kind 1). */
WN_API void wn_MeshBuilder_addFace(wn_MeshBuilder* builder, const int* pointIndices, size_t count) WN_NOEXCEPT;
/* Everything added so far as a new mesh; the builder is empty afterwards and can build the next one.
   A face corner at or beyond the point count fails (kind 1) and also leaves the builder empty. */
WN_API wn_Mesh* wn_MeshBuilder_mesh(wn_MeshBuilder* builder) WN_NOEXCEPT;
WN_API void wn_MeshBuilder_delete(wn_MeshBuilder* builder) WN_NOEXCEPT;

/* One-mesh primitives centred at the origin. */
WN_API wn_Geo* wn_geo_createPlaneGeo(size_t xSegments, size_t ySegments, float width, float height) WN_NOEXCEPT;
WN_API wn_Geo* wn_geo_createCylinderGeo(size_t rSegments, size_t vSegments, float radius, float height) WN_NOEXCEPT;
WN_API wn_Geo* wn_geo_createSphereGeo(size_t rSegments, size_t vSegments, float radius) WN_NOEXCEPT;
WN_API wn_Geo* wn_geo_createCubeGeo(size_t xSegments, size_t ySegments, size_t zSegments, float width, float height,
                                    float depth) WN_NOEXCEPT;

/* The head primitive, made of the face model's mid-poly mesh and its parts (masks). Without readable
   face data every function fails with wn_ErrorType_ModelLoading and the next call tries again. */
WN_API float wn_getFaceGeoPrimitiveDefaultSizeW(void) WN_NOEXCEPT;
WN_API float wn_getFaceGeoPrimitiveDefaultSizeH(void) WN_NOEXCEPT;
WN_API float wn_getFaceGeoPrimitiveDefaultSizeD(void) WN_NOEXCEPT;
WN_API size_t wn_faceGeoPrimitiveMasksCount(void) WN_NOEXCEPT;
WN_API wn_string* wn_faceGeoPrimitiveMaskName(size_t index) WN_NOEXCEPT;
/* The base geometry with x, y, z multiplied by the factors, keeping the faces of the parts whose flag
   is non-zero (flag i for part i, at most one flag per part; no flags keep every face). */
WN_API wn_Geo* wn_generateFaceGeoPrimitive(const wn_vector_wn_bool* flags, float xFactor, float yFactor,
                                           float zFactor) WN_NOEXCEPT;

/* Paints surface masks: the faces under a round brush. Holds its own copy of the geometry. */
WN_API wn_Mask3dPaint* wn_Mask3dPaint_new(const wn_Geo* geo) WN_NOEXCEPT;
/* The flat face ids within `radius` pixels of `centre`, among the faces visible in the image rectangle
   through projection x (m1 x m2); back faces are skipped when `backFaceCulling` is non-zero. */
WN_API wn_hash_set_size_t* wn_Mask3dPaint_paint(wn_Mask3dPaint* painter, wn_bool orthographic, wn_bool backFaceCulling,
                                                float minX, float minY, float maxX, float maxY, wn_vec2 centre,
                                                float radius, wn_mat4x4 m1, wn_mat4x4 m2,
                                                wn_mat4x4 projection) WN_NOEXCEPT;
WN_API void wn_Mask3dPaint_delete(wn_Mask3dPaint* painter) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
