// Model files written by the tests into a folder of the running test, and the process-wide geometry
// caches emptied around each test, so that no test relies on another's entries.
#pragma once

#include "components/geo/GeoManager.h"
#include "components/surfaceMaskPaint/SurfaceMaskPaintManager.h"
#include "corvane/wn.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace components_test {

using binding_test::testFolder;

// An OBJ box centred at `centre` with the extents `sx`, `sy`, `sz`: 8 points, 6 quads.
inline void writeBox(const std::filesystem::path& file, float sx, float sy, float sz, float cx = 0, float cy = 0,
                     float cz = 0)
{
    std::ofstream out(file);
    for (int i = 0; i < 8; ++i) {
        out << "v " << cx + ((i & 1) ? sx : -sx) / 2 << ' ' << cy + ((i & 2) ? sy : -sy) / 2 << ' '
            << cz + ((i & 4) ? sz : -sz) / 2 << '\n';
    }
    out << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
}

// An OBJ triangle: 3 points.
inline void writeTriangle(const std::filesystem::path& file)
{
    std::ofstream out(file);
    out << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
}

// The points of a core geometry.
inline std::size_t pointsOf(const wn_Geo* geo)
{
    return wn_Geo_pointsCount(geo);
}

// Whether the core still has the geometry handle (its registry refuses a deleted one).
inline bool coreHasGeo(const wn_Geo* geo)
{
    wn_getLastError();
    wn_Geo_pointsCount(geo);
    return wn_getLastError() == wn_ErrorType_None;
}

// A text's hash code as the path keys compute it: 1, then 31 * h + each byte taken as signed.
inline std::uint64_t pathHash(std::string_view text)
{
    std::uint32_t h = 1;
    for (const char c : text) {
        h = 31u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(h)));
}

// Empties the geometry and painter caches when made and when destroyed: a member of each fixture.
struct EmptiedCaches {
    EmptiedCaches() { clear(); }
    ~EmptiedCaches() { clear(); }
    EmptiedCaches(const EmptiedCaches&) = delete;
    EmptiedCaches& operator=(const EmptiedCaches&) = delete;

    static void clear()
    {
        surfaceMaskPaint::surfaceMaskPaintManager().cache.clear();
        geo::geoManager().modelFileCache().clear();
        geo::geoManager().primitiveCache().clear();
    }
};

} // namespace components_test
