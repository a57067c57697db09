// The surface-mask painter.
#include "corvane/wn/SurfaceMaskPaint.h"

#include "CheckedHandle.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Values.h"

namespace corvane::wn {

// The factory reads geo_, so geo_ must be initialized before impl_; members initialize in the
// order the header declares them, not the order of this list.
SurfaceMaskPaint::SurfaceMaskPaint(Geo geo, const utils::Lifetime& lifetime)
    : geo_(std::move(geo)),
      impl_(lifetime.allocate(
          [this] { return detail::requiredHandle(wn_Mask3dPaint_new(geo_.toImplPointer()), wn_Mask3dPaint_delete); },
          detail::deletedAndChecked(wn_Mask3dPaint_delete)))
{}

FacesSet SurfaceMaskPaint::paint(const math::Mat4F& view, const math::Mat4F& model, const math::Mat4F& projection,
                                 const math::Vec2F& centre, float minX, float minY, float maxX, float maxY,
                                 float radius, bool orthographic, bool backfaceCulling,
                                 const utils::Lifetime& lifetime) const
{
    // The two flags go to the core as 0 or 1, and the returned face set is wrapped with its
    // deleter, so a null answer is reported instead of handed on.
    wn_hash_set_size_t* faces = detail::requiredHandle(
        wn_Mask3dPaint_paint(impl_.resource(), orthographic ? 1 : 0, backfaceCulling ? 1 : 0, minX, minY, maxX, maxY,
                             toWnVec2(centre), radius, toWnMat4(view), toWnMat4(model), toWnMat4(projection)),
        wn_hash_set_size_t_delete);
    // The factory only hands back the set already obtained, so the FacesSet and its lifetime take
    // over deleting it.
    return *FacesSet::create([faces] { return faces; }, lifetime);
}

} // namespace corvane::wn
