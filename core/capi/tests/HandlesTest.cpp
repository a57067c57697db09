// Handle checks: every handle type refuses null, deleted and other types' handles with its own
// message, reading nothing at the address; deleting null does nothing, deleting an unknown pointer
// records the failure and frees nothing.
#include "corvane/wn.h"

#include "support/Geometry.h"
#include "support/LastError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using capi_test::invalidHandle;
using capi_test::NO_ERROR;
using capi_test::takeLastError;

// One handle type under test: how to make a live handle, one checked call that reads it, and its
// delete. An empty use, as for wn_img1b, skips the use checks.
struct HandleCase {
    std::string type;
    std::function<void*()> make;
    std::function<void(void*)> use; // one checked call that reads the handle
    std::function<void(void*)> destroy;
};

// Builds the case of a vector type from its new, pushBack and delete functions; the checked use
// pushes a value-initialised element.
template <class V, class T>
HandleCase vectorCase(std::string type, V* (*make)(), void (*pushBack)(V*, T), void (*destroy)(V*))
{
    return {type, [make] { return static_cast<void*>(make()); },
            [pushBack](void* h) { pushBack(static_cast<V*>(h), T{}); },
            [destroy](void* h) { destroy(static_cast<V*>(h)); }};
}

wn_Geo* triangleGeo()
{
    // A fresh geometry of one triangle, used both as a case and as the other type's handle.
    return capi_test::geoOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
}

std::vector<HandleCase> handleCases()
{
    // Used for all three matrices that the painter's case passes.
    const wn_mat4x4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return {
        {"wn_string", [] { return static_cast<void*>(wn_utils_getCurrentDataPath()); },
         [](void* h) { wn_string_c_str(static_cast<wn_string*>(h)); },
         [](void* h) { wn_string_delete(static_cast<wn_string*>(h)); }},
        vectorCase("wn_vector_wn_vec3", wn_vector_wn_vec3_new, wn_vector_wn_vec3_pushBack, wn_vector_wn_vec3_delete),
        vectorCase("wn_vector_size_t", wn_vector_size_t_new, wn_vector_size_t_pushBack, wn_vector_size_t_delete),
        vectorCase("wn_vector_wn_frame_t", wn_vector_wn_frame_t_new, wn_vector_wn_frame_t_pushBack,
                   wn_vector_wn_frame_t_delete),
        vectorCase("wn_vector_wn_bool", wn_vector_wn_bool_new, wn_vector_wn_bool_pushBack, wn_vector_wn_bool_delete),
        vectorCase("wn_vector_wn_ProjectedPin", wn_vector_wn_ProjectedPin_new, wn_vector_wn_ProjectedPin_pushBack,
                   wn_vector_wn_ProjectedPin_delete),
        vectorCase("wn_vector_char", wn_vector_char_new, wn_vector_char_pushBack, wn_vector_char_delete),
        vectorCase("wn_vector_wn_mat4x4", wn_vector_wn_mat4x4_new, wn_vector_wn_mat4x4_pushBack,
                   wn_vector_wn_mat4x4_delete),
        {"wn_hash_set_size_t", [] { return static_cast<void*>(wn_hash_set_size_t_new()); },
         [](void* h) { wn_hash_set_size_t_remove(static_cast<wn_hash_set_size_t*>(h), 4); },
         [](void* h) { wn_hash_set_size_t_delete(static_cast<wn_hash_set_size_t*>(h)); }},
        {"wn_img3f", [] { return static_cast<void*>(wn_img3f_new(3, 2)); },
         [](void* h) { wn_img3f_height(static_cast<wn_img3f*>(h)); },
         [](void* h) { wn_img3f_delete(static_cast<wn_img3f*>(h)); }},
        {"wn_img1b", [] { return static_cast<void*>(wn_img1b_new(3, 2)); }, nullptr,
         [](void* h) { wn_img1b_delete(static_cast<wn_img1b*>(h)); }},
        {"wn_mutex", [] { return static_cast<void*>(wn_mutex_new()); },
         [](void* h) {
             // Locks and then unlocks, so the mutex is unlocked again when it is deleted.
             wn_mutex_lock(static_cast<wn_mutex*>(h));
             wn_mutex_unlock(static_cast<wn_mutex*>(h));
         },
         [](void* h) { wn_mutex_delete(static_cast<wn_mutex*>(h)); }},
        {"wn_Geo", [] { return static_cast<void*>(triangleGeo()); },
         [](void* h) { wn_Geo_facesCount(static_cast<wn_Geo*>(h)); },
         [](void* h) { wn_Geo_delete(static_cast<wn_Geo*>(h)); }},
        {"wn_Mesh",
         [] {
             // The mesh is taken out of a geometry that is then deleted; the case keeps only the
             // mesh handle.
             wn_Geo* geo = triangleGeo();
             wn_Mesh* mesh = wn_Geo_mesh(geo, 0);
             wn_Geo_delete(geo);
             return static_cast<void*>(mesh);
         },
         [](void* h) { wn_Mesh_faceSize(static_cast<wn_Mesh*>(h), 0); },
         [](void* h) { wn_Mesh_delete(static_cast<wn_Mesh*>(h)); }},
        {"wn_MeshBuilder", [] { return static_cast<void*>(wn_MeshBuilder_new()); },
         [](void* h) {
             wn_MeshBuilder_addPoint(static_cast<wn_MeshBuilder*>(h), {1, 2, 3});
         },
         [](void* h) { wn_MeshBuilder_delete(static_cast<wn_MeshBuilder*>(h)); }},
        {"wn_Mask3dPaint",
         [] {
             wn_Geo* geo = triangleGeo();
             wn_Mask3dPaint* painter = wn_Mask3dPaint_new(geo);
             wn_Geo_delete(geo);
             return static_cast<void*>(painter);
         },
         [identity](void* h) {
             // The returned set is deleted at once, so the checked call leaves nothing behind.
             wn_hash_set_size_t* faces = wn_Mask3dPaint_paint(static_cast<wn_Mask3dPaint*>(h), 0, 1, 0, 0, 8, 8, {4, 4},
                                                              0, identity, identity, identity);
             wn_hash_set_size_t_delete(faces);
         },
         [](void* h) { wn_Mask3dPaint_delete(static_cast<wn_Mask3dPaint*>(h)); }},
    };
}

TEST(Handles, EveryTypeRefusesNullDeletedAndForeignHandles)
{
    // For each type, the handle must be refused when it is null, when it belongs to another type
    // and after it is deleted. Its delete must refuse the same cases, while deleting null stays
    // silent.
    for (const HandleCase& c : handleCases()) {
        SCOPED_TRACE(c.type);
        const bool mesh = c.type == "wn_Mesh";
        wn_Geo* foreignGeo = triangleGeo();
        wn_Mesh* foreignMesh = wn_Geo_mesh(foreignGeo, 0);
        // A handle of another type: the mesh for every case but wn_Mesh's, which takes the
        // geometry instead.
        void* foreign = mesh ? static_cast<void*>(foreignGeo) : static_cast<void*>(foreignMesh);
        void* h = c.make();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(takeLastError(), NO_ERROR);

        if (c.use) {
            c.use(h);
            EXPECT_EQ(takeLastError(), NO_ERROR);
            c.use(nullptr);
            EXPECT_EQ(takeLastError(), invalidHandle(c.type));
            c.use(foreign);
            EXPECT_EQ(takeLastError(), invalidHandle(c.type));
        }

        // Deleting the other type's handle records this type's invalid-handle failure and must
        // free nothing.
        c.destroy(foreign);
        EXPECT_EQ(takeLastError(), invalidHandle(c.type)) << "a foreign handle was deleted";
        // Deleting null is no failure.
        c.destroy(nullptr);
        EXPECT_EQ(takeLastError(), NO_ERROR);

        c.destroy(h);
        EXPECT_EQ(takeLastError(), NO_ERROR);
        if (c.use) {
            // After the delete, the same address is refused as if it were foreign.
            c.use(h);
            EXPECT_EQ(takeLastError(), invalidHandle(c.type)) << "a deleted handle was used";
        }
        // A second delete is refused too.
        c.destroy(h);
        EXPECT_EQ(takeLastError(), invalidHandle(c.type)) << "a handle was deleted twice";

        // The foreign mesh still answers its 3 points after everything above was tried on it or on
        // its geometry.
        EXPECT_EQ(wn_Mesh_pointsCount(foreignMesh), 3u) << "the foreign handle was harmed";
        wn_Mesh_delete(foreignMesh);
        // Cleaning up the foreign pair must itself record nothing, so each case starts with no
        // failure.
        wn_Geo_delete(foreignGeo);
        EXPECT_EQ(takeLastError(), NO_ERROR);
    }
}

} // namespace
