/*
 * Adapts a tracker to the render model's geometry queries, turning every absent tracker result
 * into a NullReferenceException that names the missing part.
 */
#include "components/draw/TrackerGeoRenderModel.h"

#include "utils/Exceptions.h"

#include <optional>
#include <utility>

namespace components::draw {
namespace {

template <class T>
T present(std::optional<T> value, const char* what)
{
    if (!value) {
        throw ::utils::NullReferenceException(std::string("The tracker has no geometry to give ") + what + ".");
    }
    return std::move(*value);
}

} // namespace

corvane::wn::Geo TrackerGeoRenderModel::geo(::utils::Frame frame)
{
    return present(tracker_.geo(lifetime_, frame), "the geometry");
}

// The frame argument is ignored here and in geoVerticesAt: normals and vertices come from the
// tracker's current state.
corvane::wn::Vec3List TrackerGeoRenderModel::geoNormalsAt(::utils::Frame)
{
    return present(tracker_.geoNormals(lifetime_), "normals");
}

corvane::wn::Vec3List TrackerGeoRenderModel::geoVerticesAt(::utils::Frame)
{
    return present(tracker_.geoVertices(lifetime_), "vertices");
}

} // namespace components::draw
