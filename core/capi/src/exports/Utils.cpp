// File and geometry utilities: argument conversion around one call of the core each.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "frame/Paths.h"
#include "geo/GeoHandles.h"
#include "values/ValueHandles.h"

#include "wn/utils/GeoDrawing.h"
#include "wn/utils/GeoFiles.h"
#include "wn/utils/Paths.h"

#include <boost/filesystem/operations.hpp>

using namespace wn::c::detail;

extern "C" {

WN_API wn_string* wn_utils_getCurrentDataPath(void) noexcept
{
    // The data path is converted to UTF-8 text before it is copied into a new wn_string.
    return guarded<wn_string*>([] { return newString(wn::utils::pathToUtf8String(wn::utils::getCurrentDataPath())); });
}

WN_API wn_Geo* wn_utils_loadGeo(const char* path) noexcept
{
    // pathArgument converts the C path. The loaded geometry is wrapped in a new handle.
    return guarded<wn_Geo*>([&] { return newHandle<wn_Geo>(wn::utils::loadGeo(pathArgument(path))); });
}

WN_API int wn_utils_writeGeoAsFbx(const wn_Geo* geo, const char* path) noexcept
{
    // Empty frame and matrix lists write the geometry without animation. The writer's bool becomes
    // 1 or 0.
    return guarded<int>([&] { return wn::utils::writeGeoAsFbx(handle(geo).geo, {}, {}, pathArgument(path)) ? 1 : 0; });
}

// Fewer matrices than frames are refused by the writer (0), never read beyond the list.
WN_API int wn_utils_writeGeoAsFbxWithAnimations(const wn_Geo* geo, const wn_vector_wn_frame_t* frames,
                                                const wn_vector_wn_mat4x4* modelMatrices, const char* path) noexcept
{
    return guarded<int>([&] {
        // Both lists are converted from their handles and handed to the writer as they are, with
        // no size comparison here.
        return wn::utils::writeGeoAsFbx(handle(geo).geo, toFrames(handle(frames)), toMatrices(handle(modelMatrices)),
                                        pathArgument(path))
            ? 1
            : 0;
    });
}

WN_API int wn_utils_writeGeoAsObj(const wn_Geo* geo, const char* path) noexcept
{
    // Same 1 or 0 mapping as the FBX writers.
    return guarded<int>([&] { return wn::utils::writeGeoAsObj(handle(geo).geo, pathArgument(path)) ? 1 : 0; });
}

WN_API wn_vector_wn_vec3* wn_utils_getOrGeneratePointBasedNormals(const wn_Geo* geo) noexcept
{
    // The normals come back as a new vec3 vector handle.
    return guarded<wn_vector_wn_vec3*>(
        [&] { return newVec3Vector(wn::utils::getOrGeneratePointBasedNormals(handle(geo).geo)); });
}

WN_API wn_vector_wn_vec3* wn_utils_getLines(const wn_Geo* geo) noexcept
{
    // getLines, getNormalsForLines and getIndependentTriangles each return the core's vec3 list in
    // a new vector handle.
    return guarded<wn_vector_wn_vec3*>([&] { return newVec3Vector(wn::utils::getLines(handle(geo).geo)); });
}

WN_API wn_vector_wn_vec3* wn_utils_getNormalsForLines(const wn_Geo* geo) noexcept
{
    return guarded<wn_vector_wn_vec3*>([&] { return newVec3Vector(wn::utils::getNormalsForLines(handle(geo).geo)); });
}

WN_API wn_vector_wn_vec3* wn_utils_getIndependentTriangles(const wn_Geo* geo) noexcept
{
    return guarded<wn_vector_wn_vec3*>(
        [&] { return newVec3Vector(wn::utils::getIndependentTriangles(handle(geo).geo)); });
}

WN_API wn_Bbox wn_utils_calculateBbox(const wn_Geo* geo) noexcept
{
    // The core's box is converted to the C wn_Bbox.
    return guarded<wn_Bbox>([&] { return convert(wn::utils::calculateBbox(handle(geo).geo)); });
}

WN_API wn_mat4x4 wn_utils_centerGeo(const wn_Geo* geo, wn_mat4x4 projection, wn_mat4x4 view) noexcept
{
    // Both input matrices are converted in, and the core's result is converted back out.
    return guarded<wn_mat4x4>(
        [&] { return convert(wn::utils::centerGeo(handle(geo).geo, convert(projection), convert(view))); });
}

// File-system errors answer 0; -1 is left for a path that cannot be taken at all.
WN_API int wn_utils_fileExists(const char* path) noexcept
{
    return guarded<int>([&] {
        boost::system::error_code error;
        // The error_code overload of exists reports through error instead of throwing. error is
        // never read afterwards.
        return boost::filesystem::exists(pathArgument(path), error) ? 1 : 0;
    });
}

WN_API int wn_utils_createDirectory(const char* path) noexcept
{
    return guarded<int>([&] {
        boost::system::error_code error;
        // create_directories returns false when nothing new was created, so 0 also covers a
        // directory that already exists.
        return boost::filesystem::create_directories(pathArgument(path), error) ? 1 : 0;
    });
}

} // extern "C"
