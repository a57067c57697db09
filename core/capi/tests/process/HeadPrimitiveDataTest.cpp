// The head primitive through the C interface on face data: the mid-poly mesh of the synthetic face data
// with its parts. The mesh is loaded once per process, so this executable has the process to itself; each
// test points CORVANE_DATA_PATH at a face-data fixture of its own.
#include "corvane/wn.h"

#include "face_testing/ScopedEnvironmentVariable.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "support/LastError.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using capi_test::LastError;
using capi_test::NO_ERROR;
using capi_test::takeLastError;

// Selects the mesh in the fixture's meshData and polygroups, and gives the name of the file that
// OpenCounter watches ("mesh" + 113 + ".fbx").
constexpr std::int32_t MID_POLY_MESH = 113;

using Faces = std::vector<std::vector<std::uint32_t>>;

// Face data of the synthetic face under root/face_data, named by CORVANE_DATA_PATH = root.
struct DataFolder {
    // Members are built in declaration order, so root exists before dataPath reads root.path().
    // They are destroyed in reverse, so the variable is restored before the folder is removed.
    face_testing::TempFolder root;
    face_testing::ScopedEnvironmentVariable dataPath{"CORVANE_DATA_PATH", root.path().string()};
    face_testing::SyntheticFaceData data;
};

// Asks for the count, then each name by index. Every wn_string is copied into a std::string before
// wn_string_delete, so the result owns nothing from the C interface.
std::vector<std::string> maskNames()
{
    std::vector<std::string> names;
    const std::size_t count = wn_faceGeoPrimitiveMasksCount();
    for (std::size_t i = 0; i < count; ++i) {
        wn_string* name = wn_faceGeoPrimitiveMaskName(i);
        names.emplace_back(wn_string_c_str(name));
        wn_string_delete(name);
    }
    return names;
}

// Order is W, H, D; the extents test compares these against the box's x, y and z in that order.
std::vector<float> defaultSizes()
{
    return {wn_getFaceGeoPrimitiveDefaultSizeW(), wn_getFaceGeoPrimitiveDefaultSizeH(),
            wn_getFaceGeoPrimitiveDefaultSizeD()};
}

// Copy of the single mesh of a generated geo. It is left empty when generation returns null, which
// the tests use as the sign of failure.
struct Primitive {
    std::vector<glm::vec3> points;
    Faces faces;
};

// Builds a wn_vector_wn_bool from flags (true becomes 1) and frees it right after the call. The
// mesh is copied out before mesh and geo are deleted, so no C-interface object outlives this
// function. A null geo leaves its error for takeLastError.
Primitive generate(std::vector<bool> const& flags, float width, float height, float depth)
{
    wn_vector_wn_bool* flagVector = wn_vector_wn_bool_new();
    for (const bool flag : flags) {
        wn_vector_wn_bool_pushBack(flagVector, flag ? 1 : 0);
    }
    wn_Geo* geo = wn_generateFaceGeoPrimitive(flagVector, width, height, depth);
    wn_vector_wn_bool_delete(flagVector);
    Primitive primitive;
    if (geo == nullptr) {
        return primitive;
    }
    // Only mesh 0 is read, so a second mesh would go unchecked except by this count.
    EXPECT_EQ(wn_Geo_meshesCount(geo), 1u);
    wn_Mesh* mesh = wn_Geo_mesh(geo, 0);
    for (std::size_t p = 0; p < wn_Mesh_pointsCount(mesh); ++p) {
        const wn_vec3 point = wn_Mesh_point(mesh, p);
        primitive.points.emplace_back(point.x, point.y, point.z);
    }
    for (std::size_t f = 0; f < wn_Mesh_facesCount(mesh); ++f) {
        std::vector<std::uint32_t> face;
        for (std::size_t c = 0; c < wn_Mesh_faceSize(mesh, f); ++c) {
            face.push_back(wn_Mesh_facePoint(mesh, f, c));
        }
        primitive.faces.push_back(face);
    }
    wn_Mesh_delete(mesh);
    wn_Geo_delete(geo);
    return primitive;
}

// The polygons of the mid-poly mesh that lie in one of the chosen groups (by the table's order), in order.
Faces facesOfGroups(face_testing::SyntheticFaceData const& data, std::vector<bool> const& flags)
{
    // kept is indexed by polygon, so a polygon in two chosen groups is taken once, and the result
    // follows mesh order, not group order. Groups past the end of flags count as off: {true} keeps
    // only the first group, {false, true} only the second.
    Faces const& all = data.meshData(MID_POLY_MESH).polygons;
    std::vector<bool> kept(all.size(), false);
    std::size_t group = 0;
    for (auto const& [name, faces] : data.polygroups(MID_POLY_MESH)) {
        if (group < flags.size() && flags[group]) {
            for (const std::uint32_t f : faces) {
                kept[f] = true;
            }
        }
        ++group;
    }
    Faces chosen;
    for (std::size_t f = 0; f < all.size(); ++f) {
        if (kept[f]) {
            chosen.push_back(all[f]);
        }
    }
    return chosen;
}

// Counts the openings of one file in a folder from the moment of construction.
class OpenCounter {
public:
    // The watch is added at construction, so openings made before it, such as the fixture writing
    // the file, are not counted.
    OpenCounter(std::filesystem::path const& folder, std::string file)
        : fd(inotify_init1(IN_NONBLOCK)), file(std::move(file))
    {
        inotify_add_watch(fd, folder.c_str(), IN_OPEN);
    }
    ~OpenCounter() { close(fd); }

    // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends. The
    // queue is drained, so a second call counts only openings since the first.
    int opens() const
    {
        int count = 0;
        alignas(inotify_event) char buffer[8192];
        ssize_t length = 0;
        while ((length = read(fd, buffer, sizeof(buffer))) > 0) {
            for (char* p = buffer; p < buffer + length;) {
                auto const* event = reinterpret_cast<inotify_event const*>(p);
                // An event with len 0 concerns the watched folder itself. Otherwise name is
                // null-terminated, so comparing it as a C string works despite padding.
                if (event->len > 0 && file == event->name) {
                    ++count;
                }
                // Steps over the fixed header and the padded name to the next event.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int fd;
    std::string file;
};

// First calls fail while the folder is missing, each trying again; once it exists, eight threads making
// their first call at once load the mesh once and get the same answers.
TEST(HeadPrimitiveData, AFailedFirstLoadIsRetriedAndConcurrentFirstCallsLoadOnce)
{
    // The folder exists but holds no face data, so each entry point fails with ModelLoading and
    // its own sentinel: SIZE_MAX count, NaN size, null name, null geo.
    face_testing::TempFolder root;
    const face_testing::ScopedEnvironmentVariable dataPath("CORVANE_DATA_PATH", root.path().string());
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(wn_faceGeoPrimitiveMasksCount(), SIZE_MAX);
        EXPECT_EQ(takeLastError(), LastError(wn_ErrorType_ModelLoading, "failed to read model geometry"));
        EXPECT_TRUE(std::isnan(wn_getFaceGeoPrimitiveDefaultSizeW()));
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
        EXPECT_EQ(wn_faceGeoPrimitiveMaskName(0), nullptr);
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
        EXPECT_TRUE(generate({}, 1, 1, 1).points.empty());
        EXPECT_EQ(takeLastError().first, wn_ErrorType_ModelLoading);
    }

    // Written only after the failures, so the next call must load afresh and succeed.
    const face_testing::SyntheticFaceData data;
    const std::filesystem::path folder = data.write(root.path());
    // Created after write so that only the library's openings of the mesh file are counted.
    const OpenCounter counter(folder, "mesh" + std::to_string(MID_POLY_MESH) + ".fbx");
    constexpr int THREADS = 8;
    // Each thread waits at the latch until all eight arrive. Even threads ask for the mask count
    // and odd ones for the sizes, so two entry points race on the same first load.
    std::latch start(THREADS);
    std::vector<std::size_t> counts(THREADS);
    std::vector<std::vector<float>> sizes(THREADS);
    std::vector<LastError> errors(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            if (t % 2 == 0) {
                counts[t] = wn_faceGeoPrimitiveMasksCount();
            } else {
                sizes[t] = defaultSizes();
            }
            // Read in the same thread right after its call, so each thread reports the error its
            // own call left.
            errors[t] = takeLastError();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A single opening across eight concurrent first calls shows the mesh was read once.
    EXPECT_EQ(counter.opens(), 1);
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(errors[t], NO_ERROR) << t;
        if (t % 2 == 0) {
            EXPECT_EQ(counts[t], data.polygroups(MID_POLY_MESH).size()) << t;
        } else {
            // Every odd thread must match thread 1, the first odd one.
            EXPECT_EQ(sizes[t], sizes[1]) << t;
        }
    }
    // Loaded for good: the folder is no longer read.
    std::filesystem::remove_all(folder);
    // Still answered with the folder gone, so the loaded mesh stays in memory.
    EXPECT_EQ(wn_faceGeoPrimitiveMasksCount(), data.polygroups(MID_POLY_MESH).size());
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(HeadPrimitiveData, MaskNamesAreTheMidPolyMeshesPolygroupsInModelOrder)
{
    DataFolder fixture;
    fixture.data.write(fixture.root.path());
    std::vector<std::string> expected;
    for (auto const& group : fixture.data.polygroups(MID_POLY_MESH)) {
        expected.push_back(group.first);
    }
    EXPECT_EQ(maskNames(), expected);
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](auto const& n) { return n.starts_with("Neck"); }));
    EXPECT_EQ(takeLastError(), NO_ERROR);
    // Index equal to the count is the first out of range: null, with some error set.
    EXPECT_EQ(wn_faceGeoPrimitiveMaskName(expected.size()), nullptr);
    EXPECT_NE(takeLastError().first, wn_ErrorType_None);
}

TEST(HeadPrimitiveData, DefaultSizesAreTheExtentsOfTheMeshesBoxOnEveryCall)
{
    DataFolder fixture;
    fixture.data.write(fixture.root.path());
    std::vector<glm::vec3> const& points = fixture.data.meshData(MID_POLY_MESH).points;
    // The expected sizes are hi - lo per axis of the points' bounding box. For example, x from
    // -0.1 to 0.1 gives W = 0.2. The compare is exact, and three calls must agree.
    glm::vec3 lo = points.front();
    glm::vec3 hi = points.front();
    for (glm::vec3 const& p : points) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const glm::vec3 extent = hi - lo;
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(defaultSizes(), (std::vector<float>{extent.x, extent.y, extent.z}));
    }
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(HeadPrimitiveData, FactorsScaleTheMeshPerAxisAndFlagsKeepTheFacesOfTheirParts)
{
    DataFolder fixture;
    fixture.data.write(fixture.root.path());
    std::vector<glm::vec3> const& points = fixture.data.meshData(MID_POLY_MESH).points;
    const std::size_t parts = fixture.data.polygroups(MID_POLY_MESH).size();

    // Empty flags with unit factors give the mesh back unchanged: all points and all polygons in
    // order.
    const Primitive whole = generate({}, 1, 1, 1);
    EXPECT_EQ(whole.points, points);
    EXPECT_EQ(whole.faces, fixture.data.meshData(MID_POLY_MESH).polygons);

    const Primitive wide = generate({}, 2, 1, 1);
    ASSERT_EQ(wide.points.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(wide.points[i], glm::vec3(2.0f * points[i].x, points[i].y, points[i].z)) << i;
    }
    // A negative depth factor mirrors z; one point is checked against the per-axis product.
    const Primitive stretched = generate({}, 0.5f, 3.0f, -1.0f);
    EXPECT_EQ(stretched.points[7], points[7] * glm::vec3(0.5f, 3.0f, -1.0f));

    // Every part on keeps every face in a part; switching off the neck keeps the rest.
    const std::vector<std::vector<bool>> flagCases{
        std::vector<bool>(parts, true), {true}, {false, true}, std::vector<bool>(parts, false)};
    // Flags drop faces only: the point count stays the same in every case, including all off.
    for (auto const& flags : flagCases) {
        const Primitive primitive = generate(flags, 1, 1, 1);
        EXPECT_EQ(primitive.faces, facesOfGroups(fixture.data, flags)) << flags.size();
        EXPECT_EQ(primitive.points.size(), points.size());
    }
    // Off for each group whose name starts with "Neck", which the mask-names test shows exists.
    std::vector<bool> withoutNeck(parts, true);
    std::size_t group = 0;
    for (auto const& name : fixture.data.polygroups(MID_POLY_MESH)) {
        withoutNeck[group++] = !name.first.starts_with("Neck");
    }
    EXPECT_LT(generate(withoutNeck, 1, 1, 1).faces.size(), whole.faces.size());
    EXPECT_EQ(generate(withoutNeck, 1, 1, 1).faces, generate(withoutNeck, 1, 1, 1).faces);

    // More flags than parts is the caller's error.
    EXPECT_TRUE(generate(std::vector<bool>(parts + 1, true), 1, 1, 1).points.empty());
    // One flag too many makes generation return null, so the primitive is empty.
    EXPECT_NE(takeLastError().first, wn_ErrorType_None);
}

} // namespace
