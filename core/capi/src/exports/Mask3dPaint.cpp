// The 3-D mask painter.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "geo/GeoHandles.h"
#include "values/ValueHandles.h"

using namespace wn::c::detail;

extern "C" {

WN_API wn_Mask3dPaint* wn_Mask3dPaint_new(const wn_Geo* geo) noexcept
{
    // The painter is built from the geo's geometry; the geo handle is only read here.
    return guarded<wn_Mask3dPaint*>([&] { return newHandle<wn_Mask3dPaint>(handle(geo).geo); });
}

// The host passes view and model as m1 and m2: the model-view transform is m1 x m2.
WN_API wn_hash_set_size_t* wn_Mask3dPaint_paint(wn_Mask3dPaint* painter, wn_bool orthographic, wn_bool backFaceCulling,
                                                float minX, float minY, float maxX, float maxY, wn_vec2 centre,
                                                float radius, wn_mat4x4 m1, wn_mat4x4 m2, wn_mat4x4 projection) noexcept
{
    return guarded<wn_hash_set_size_t*>([&] {
        // The rectangle is built from the four bounds as given, min before max.
        const wn::math::AABBoxF rectangle{minX, minY, maxX, maxY};
        // m1 x m2 in that order, so swapping view and model gives a different transform.
        const wn::geo::FaceIdSet faces =
            handle(painter).painter.paint(rectangle, convert(m1) * convert(m2), convert(projection), orthographic != 0,
                                          backFaceCulling != 0, convert(centre), radius);
        // The painted face ids come back as a new set owned by the caller, freed with
        // wn_hash_set_size_t_delete.
        return newHashSet(faces);
    });
}

WN_API void wn_Mask3dPaint_delete(wn_Mask3dPaint* painter) noexcept
{
    guarded<void>([&] { deleteHandle(painter); });
}

} // extern "C"
