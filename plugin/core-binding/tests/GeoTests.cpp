// Geometry handles on the real core: geometries and meshes, primitives, model files, point lists,
// face sets, the mask painter, the head primitive and FBX export.
#include "CheckedHandle.h"
#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/FacesSet.h"
#include "corvane/wn/Geo.h"
#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/GeoExport.h"
#include "corvane/wn/HeadPrimitive.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/SurfaceMaskPaint.h"
#include "corvane/wn/Vec3List.h"
#include "log/SinkWriter.h"
#include "support/TestFolder.h"
#include "testsupport/CoreMesh.h"
#include "testsupport/FailureText.h"
#include "testsupport/PointerText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace corvane::wn;
using binding_test::testFolder;
using testsupport::failureText;

// Two distinct hashes, so a constructor that takes both shows which slot each argument lands in.
const utils::Hash someHash{11};
const utils::Hash otherHash{22};

// A quad, a triangle and a pentagon, each its own mesh.
wn_Geo* threeMeshGeo()
{
    // Each mesh is given as its points followed by faces of indices into those points, so the face
    // sizes are 4, 3 and 5 and every face lists its points in order from 0.
    return testsupport::coreGeo({{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}},
                                 {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{0, 1, 2}}},
                                 {{{0, 0, 2}, {2, 0, 2}, {3, 1, 2}, {1, 2, 2}, {-1, 1, 2}}, {{0, 1, 2, 3, 4}}}});
}

// Walks the core hash set exactly size() times and gathers the values into an ordered std::set, so
// comparisons with expected faces do not depend on the hash order.
std::set<std::size_t> facesOf(const FacesSet& set)
{
    std::set<std::size_t> values;
    wn_hash_set_size_t* handle = set.impl();
    wn_hash_set_iterator_size_t* it = wn_hash_set_size_t_begin(handle);
    for (std::size_t i = 0, n = wn_hash_set_size_t_size(handle); i < n; ++i) {
        values.insert(wn_hash_set_iterator_size_t_get_value(it));
        wn_hash_set_iterator_size_t_next_to(it);
    }
    return values;
}

// Reads the whole file in binary so that exported files can be compared byte for byte; a file that
// cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every test starts and ends without a pending core error; log records are collected.
class GeoTest : public ::testing::Test {
protected:
    // The error read here is thrown away, so a failure left over from earlier code cannot leak
    // into this test's checks.
    void SetUp() override
    {
        wn_getLastError();
        logging::setMinimumLevel(logging::LogLevel::Debug);
        // Each record becomes "level|tag|message", so tests can compare exact strings such as the
        // warning expected by the unchecked-create test.
        logging::setSink(
            [this](logging::LogLevel level, std::string_view tag, std::string_view message, const std::exception_ptr&) {
                records.push_back(std::string(logging::toString(level)) + "|" + std::string(tag) + "|" +
                                  std::string(message));
            });
    }
    // Ends the fixture lifetime unless the test already did, which releases every wrapper bound to
    // it, and only then checks the core error, so failures raised while deleting handles are
    // caught too.
    void TearDown() override
    {
        // Tests that end the lifetime themselves must not have it terminated a second time.
        if (!definition.lifetime().isTerminated()) {
            EXPECT_NO_THROW(definition.terminate());
        }
        EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
        // Puts back the default writer and the Info level, so the collecting sink does not outlive
        // the fixture.
        logging::setWriters({logging::defaultWriter()});
        logging::setMinimumSeverity(logging::Severity::Info);
    }

    // Wrappers made with this lifetime are released when the fixture's definition terminates.
    const utils::Lifetime& lifetime() const { return definition.lifetime(); }

    utils::LifetimeDefinition definition;
    // Log lines gathered by the sink set up in SetUp, in the order they were written.
    std::vector<std::string> records;
};

TEST_F(GeoTest, GeometriesCountTheirMeshesAndMeshesTheirFaces)
{
    const Geo geo(threeMeshGeo, someHash, otherHash, lifetime());
    EXPECT_EQ(geo.topologyHash(), someHash);
    EXPECT_EQ(geo.geometryHash(), otherHash);
    EXPECT_EQ(geo.meshesCount(), 3u);

    // Meshes get their own lifetime so that they can be checked after the geometry's lifetime has
    // ended.
    utils::LifetimeDefinition meshes;
    const Mesh triangle = geo.mesh(1, meshes.lifetime());
    const Mesh pentagon = geo.mesh(2, meshes.lifetime());
    EXPECT_EQ(triangle.faceCount(), 1u);
    EXPECT_EQ(triangle.faceSize(0), 3u);
    EXPECT_EQ(pentagon.faceSize(0), 5u);
    EXPECT_EQ(triangle.pointsCount(), 3u);
    EXPECT_EQ(pentagon.pointsCount(), 5u);
    // facePoint takes a face and a corner and gives the point index; the pentagon's single face
    // lists 0 to 4, so corners 0 and 4 give 0 and 4.
    EXPECT_EQ((std::vector{pentagon.facePoint(0, 0), pentagon.facePoint(0, 4)}), (std::vector<std::uint32_t>{0, 4}));

    // A mesh is the core's own copy: it outlives its geometry.
    definition.terminate();
    EXPECT_EQ(triangle.faceSize(0), 3u);
    // Ended here so that TearDown's error check also covers the deletion of the meshes.
    meshes.terminate();
}

TEST_F(GeoTest, AReleasedWrapperFailsBeforeReachingTheCore)
{
    // Both lifetimes end before any call, so every use below reaches a released wrapper.
    const Geo geo(threeMeshGeo, someHash, someHash, lifetime());
    utils::LifetimeDefinition meshes;
    const Mesh mesh = geo.mesh(0, meshes.lifetime());
    meshes.terminate();
    definition.terminate();

    // Each call must fail inside the binding with its own message while the core error stays None,
    // which shows that the released state is checked before any handle is passed on.
    for (const auto& use : std::vector<std::function<void()>>{
             [&] { geo.meshesCount(); },
             [&] { geo.toImplPointer(); },
             [&] { geo.mesh(0, utils::globalMainThreadLifetime()); },
             [&] { mesh.faceCount(); },
             [&] { mesh.pointsCount(); },
             [&] { math::calculateBBox(geo); },
         }) {
        EXPECT_EQ(failureText(use), "Resource has been already released.");
        EXPECT_EQ(wn_getLastError(), wn_ErrorType_None) << "the core was called with a deleted handle";
    }
}

TEST_F(GeoTest, PrimitivesAreBuiltWithTheirCountsAndSizes)
{
    // A 2 by 3 grid that is 4 wide and 6 high lies flat in z, so its box is (4, 6, 0) across and
    // it has 2 × 3 = 6 faces.
    const Geo plane = createPlane(2, 3, 4.0f, 6.0f, someHash, otherHash, lifetime());
    EXPECT_EQ(plane.topologyHash(), someHash);
    EXPECT_EQ(plane.geometryHash(), otherHash);
    const math::BBox planeBox = math::calculateBBox(plane);
    EXPECT_EQ(planeBox.max.minus(planeBox.min), math::Vec3F(4, 6, 0));
    utils::LifetimeDefinition meshes;
    EXPECT_EQ(plane.mesh(0, meshes.lifetime()).faceCount(), 2u * 3u);

    // Segments 1, 2, 3 and sizes 2, 4, 6 centred on the origin give the box ±(1, 2, 3); each pair
    // of opposite sides has the product of two segment counts in faces, so 2 × (2 + 6 + 3) = 22.
    const Geo cube = createCube(1, 2, 3, 2.0f, 4.0f, 6.0f, someHash, otherHash, lifetime());
    EXPECT_EQ(math::calculateBBox(cube), (math::BBox{{-1, -2, -3}, {1, 2, 3}}));
    EXPECT_EQ(cube.mesh(0, meshes.lifetime()).faceCount(), 2u * (1 * 2 + 2 * 3 + 1 * 3));

    // A radius of 2 puts the poles at y = ±2.
    const Geo sphere = createSphere(8, 4, 2.0f, someHash, otherHash, lifetime());
    const math::BBox sphereBox = math::calculateBBox(sphere);
    EXPECT_NEAR(sphereBox.max.y(), 2.0f, 1e-6f);
    EXPECT_NEAR(sphereBox.min.y(), -2.0f, 1e-6f);

    // Radius 1 and height 5: the height runs along y and x reaches the radius.
    const Geo cylinder = createCylinder(8, 2, 1.0f, 5.0f, someHash, otherHash, lifetime());
    const math::BBox cylinderBox = math::calculateBBox(cylinder);
    EXPECT_NEAR(cylinderBox.max.y() - cylinderBox.min.y(), 5.0f, 1e-6f);
    EXPECT_NEAR(cylinderBox.max.x(), 1.0f, 1e-6f);
    meshes.terminate();
}

TEST_F(GeoTest, AMissingGeometryFromAnUncheckedCreateReadsAndLogsTheCoreFailure)
{
    // Without face data the core refuses the head primitive and records why.
    utils::LifetimeDefinition scratch;
    // The flag vector is empty, so the core has no face data to build from; the vector is freed by
    // the scratch lifetime.
    const wn_vector_wn_bool* flags = toCorvaneCException(wn_vector_wn_bool_new());
    scratch.lifetime().defer([flags] { wn_vector_wn_bool_delete(const_cast<wn_vector_wn_bool*>(flags)); });

    // The unchecked create does not raise the core error when it is called; the null geometry is
    // what fails, and the core's text is logged before the binding's own message is thrown.
    EXPECT_EQ(failureText([&] {
                  geoOfUncheckedCreate([&] { return wn_generateFaceGeoPrimitive(flags, 1, 1, 1); }, someHash, someHash,
                                       lifetime());
              }),
              "Loaded geo can't be null");
    // The core's message can still be read after the failure, and it is what the log line quotes.
    const std::string coreText = wn_getLastErrorMessage();
    ASSERT_FALSE(coreText.empty());
    // The failure was read with the missing geometry: a later, unrelated check does not raise it again.
    EXPECT_NO_THROW(toCorvaneCException());
    // Exactly one record: the warning carrying the core's text and nothing else.
    EXPECT_EQ(records,
              std::vector<std::string>{"Warning|io.corvane.wn.Utils|The core created no geometry: " + coreText});
    scratch.terminate();
}

TEST_F(GeoTest, ModelFilesHaveThePathsHashAsBothHashes)
{
    const std::filesystem::path folder = testFolder();
    const std::string text = (folder / "model.obj").string();
    std::ofstream(text) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";

    // A model file's topology hash and geometry hash are both the hash of its path text.
    const Geo first = loadGeo(path::toPath(text), lifetime());
    // The extra "//./" still gives the same hashes as the first path, so the path is normalised
    // before it is hashed.
    const Geo second = loadGeo(path::toPath(folder.string() + "//./model.obj"), lifetime());
    // The expected hash starts at 1 and folds in each character of the path with hashStep.
    std::int32_t expected = 1;
    for (const char c : text) {
        // Casting to signed char makes bytes above 127 count as negative, which matters for paths
        // outside ASCII.
        expected = utils::hashStep(expected, static_cast<signed char>(c));
    }
    EXPECT_EQ(first.geometryHash(), utils::Hash::of(expected));
    EXPECT_EQ(first.topologyHash(), first.geometryHash());
    EXPECT_EQ(second.geometryHash(), first.geometryHash());
    EXPECT_EQ(second.topologyHash(), first.geometryHash());
    // Pins the hash of a fixed path to a known constant, so a change in the hash step shows up
    // even where both sides of the other checks would change alike.
    EXPECT_EQ(utils::Hash::of(path::toPath("/a/b").hashCode()), utils::Hash::of(2418470));

    EXPECT_EQ(first.meshesCount(), 1u);
    utils::LifetimeDefinition meshes;
    // The file's two "f" lines give two triangles in one mesh.
    EXPECT_EQ(first.mesh(0, meshes.lifetime()).faceCount(), 2u);
    EXPECT_EQ(first.mesh(0, meshes.lifetime()).faceSize(1), 3u);
    meshes.terminate();
}

TEST_F(GeoTest, AnUnreadableModelFileRaisesTheCoresError)
{
    const std::filesystem::path missing = testFolder() / "missing.fbx";
    // The full message, with the path in quotes, is pinned.
    EXPECT_EQ(failureText([&] { loadGeo(path::toPath(missing.string()), lifetime()); }),
              "Absent Geo: Unable to open file \"" + missing.string() + "\".");
}

TEST_F(GeoTest, AGeometryIsDeletedWhenAnOlderFailureSurfacesAtItsCheck)
{
    // The file is valid, so the only failure the load's check can meet is the older one left
    // pending below.
    const std::filesystem::path file = testFolder() / "model.obj";
    std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    wn_Geo_meshesCount(nullptr); // left unread
    // The load itself succeeds; its check raises the older failure, and the new geometry must not leak.
    EXPECT_THROW(loadGeo(path::toPath(file.string()), lifetime()), UknownExcpetion);
}

TEST_F(GeoTest, TheCheckAfterACreateReleasesTheHandleItRaisesOver)
{
    // checkedHandle checks the pending error; if one is pending it deletes the handle and throws,
    // otherwise it returns the handle unchanged.
    wn_Geo* created = wn_Geo_new();
    wn_Geo_meshesCount(nullptr); // left unread
    EXPECT_THROW(detail::checkedHandle(created, wn_Geo_delete), UknownExcpetion);
    // A call on a deleted handle sets the Uknown error, which is how the test sees that the handle
    // was deleted.
    wn_Geo_meshesCount(created);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_Uknown) << "deleted";

    wn_Geo* kept = wn_Geo_new();
    EXPECT_EQ(detail::checkedHandle(kept, wn_Geo_delete), kept);
    // A new, empty geometry has no meshes.
    EXPECT_EQ(toCorvaneCException(wn_Geo_meshesCount(kept)), 0u);
    // No wrapper owns this handle, so it is deleted by hand.
    wn_Geo_delete(kept);
}

TEST_F(GeoTest, PointListsAreReadInPlaceAndDeletedWithTheirLifetime)
{
    const Geo cube = createCube(1, 1, 1, 2, 2, 2, someHash, someHash, lifetime());
    utils::LifetimeDefinition lists;
    // The vertex vector is handed to Vec3List, which reads it in place rather than copying it, as
    // the pointer checks below show.
    wn_vector_wn_vec3* vertices = toCorvaneCException(wn_Geo_geoVertices(cube.toImplPointer()));
    const Vec3List points(vertices, lists.lifetime());
    EXPECT_EQ(points.impl(), vertices);
    ASSERT_GT(points.size(), 0);
    const std::optional<NonEmptyVec3List> nonEmpty = points.asNonEmpty();
    ASSERT_TRUE(nonEmpty.has_value());
    EXPECT_EQ(nonEmpty->size(), points.size());
    EXPECT_EQ(nonEmpty->data(), points.data());
    for (std::int32_t i = 0; i < points.size(); ++i) {
        // The cube has size 2 around the origin, so every vertex has x = ±1.
        EXPECT_EQ(std::abs(points.data()[i].x), 1.0f);
    }

    // An empty vector is still owned by its wrapper and deleted with the lifetime.
    wn_vector_wn_vec3* none = wn_vector_wn_vec3_new();
    const Vec3List empty(none, lists.lifetime());
    EXPECT_EQ(empty.size(), 0);
    EXPECT_FALSE(empty.asNonEmpty().has_value());

    lists.terminate();
    // Both calls meet deleted vectors and set the Uknown error, which confirms the deletion.
    wn_vector_wn_vec3_size(vertices);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_Uknown) << "deleted";
    wn_vector_wn_vec3_size(none);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_Uknown) << "deleted although empty";
}

TEST_F(GeoTest, AFaceSetIsMadeOnlyFromAHandle)
{
    int created = 0;
    // The factory is called exactly once; a null result gives no FacesSet.
    const std::optional<FacesSet> nothing = FacesSet::create(
        [&]() -> wn_hash_set_size_t* {
            ++created;
            return nullptr;
        },
        lifetime());
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(nothing.has_value());

    wn_hash_set_size_t* handle = wn_hash_set_size_t_new();
    const std::optional<FacesSet> set = FacesSet::create([handle] { return handle; }, lifetime());
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->impl(), handle);
    // The core's constructor can be passed directly as the factory.
    const std::optional<FacesSet> other = FacesSet::create(wn_hash_set_size_t_new, lifetime());
    const FacesSet copy = *set;
    // A copy shares the handle, so it compares equal and hashes alike.
    EXPECT_EQ(copy, *set);
    EXPECT_EQ(copy.hashCode(), set->hashCode());
    // Two distinct empty sets are unequal, so equality follows handle identity rather than
    // content.
    EXPECT_NE(*other, *set);

    EXPECT_EQ(set->toString(), "FacesSet(impl=" + testsupport::pointerText(handle) + ")");
    // The pointer is written as 0x followed by lower-case hex digits.
    EXPECT_TRUE(std::regex_match(set->toString(), std::regex(R"(FacesSet\(impl=0x[0-9a-f]+\))"))) << set->toString();

    // Ending the lifetime deletes the handle, and the call below then sets Uknown.
    definition.terminate();
    wn_hash_set_size_t_size(handle);
    EXPECT_EQ(wn_getLastError(), wn_ErrorType_Uknown) << "deleted with the lifetime";
}

// A 2 x 2 grid of quads from (-1, -1) to (1, 1) facing +z; face 1 covers x in [-1, 0], y in [0, 1].
// The camera is 5 in front of it and 1 to its left; the model is turned a quarter about z, which
// takes face 1's centre (-0.5, 0.5) to (-0.5, -0.5), then the view to (0.5, -0.5, -5): pixel (600, 400)
// of a 1000 x 1000 image with the focal length 1000. With the matrices the other way round that
// pixel lies off the grid.
class SurfaceMaskPaintTest : public GeoTest {
protected:
    // Brushes pixel (600, 400) inside the rectangle (0, 0, 1000, 1000) and copies the faces out
    // before the stroke's lifetime ends, so the result does not depend on the set's handle.
    std::set<std::size_t> paint(const math::Mat4F& model, bool orthographic, bool backfaceCulling)
    {
        utils::LifetimeDefinition strokes;
        const FacesSet faces = painter.paint(view, model, projection, {600, 400}, 0, 0, 1000, 1000, 5, orthographic,
                                             backfaceCulling, strokes.lifetime());
        std::set<std::size_t> values = facesOf(faces);
        strokes.terminate();
        return values;
    }

    // The grid is 2 by 2 faces over a 2 by 2 square, as the class comment describes.
    const SurfaceMaskPaint painter{createPlane(2, 2, 2, 2, someHash, someHash, lifetime()), lifetime()};
    // Row-major translation by (1, 0, -5): a point moves 1 along x and 5 away along -z.
    const math::Mat4F view = math::Mat4F::fromRowMajorArgs(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1);
    // A quarter turn about z maps (x, y) to (-y, x).
    const math::Mat4F quarterTurn = math::Mat4F::fromRowMajorArgs(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Half a turn about y after the quarter turn shows the grid's back: face 0's centre (-0.5, -0.5) goes to
    // (0.5, -0.5), then to (-0.5, -0.5), and lands under the brush again.
    const math::Mat4F turnedAway = math::Mat4F::fromRowMajorArgs(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1);
    // Focal length 1 × 1000 with the centre at (500, 500): for (0.5, -0.5, -5) the rows give 500 +
    // 2500 = 3000 and -500 + 2500 = 2000, and dividing by w = 5 gives (600, 400).
    const math::Mat4F projection = math::projectMat(1, 1000, 1000, 1);
};

TEST_F(SurfaceMaskPaintTest, TheStrokeFindsTheFaceUnderTheBrush)
{
    EXPECT_EQ(paint(quarterTurn, false, true), std::set<std::size_t>{1});
    // The painter keeps the geometry it was built from, hashes included.
    EXPECT_EQ(painter.geo().topologyHash(), someHash);
}

TEST_F(SurfaceMaskPaintTest, ArgumentsReachTheCoreInItsOrder)
{
    // View and model: swapped, the brush would miss the grid.
    EXPECT_EQ(paint(quarterTurn, false, true), std::set<std::size_t>{1});
    // The two flags: only culling hides the turned-away face, whatever the camera kind.
    const math::Mat4F away = math::times(turnedAway, quarterTurn);
    // A perspective camera with culling: the face under the brush shows its back, so nothing is
    // found.
    EXPECT_EQ(paint(away, false, true), std::set<std::size_t>{});
    // An orthographic camera without culling: face 0, whose back is under the brush, is found.
    EXPECT_EQ(paint(away, true, false), std::set<std::size_t>{0});

    // The rectangle: a stroke outside it finds nothing.
    utils::LifetimeDefinition strokes;
    // The rectangle is cut to a height of 300, so the brush's y of 400 falls outside it.
    const FacesSet outside =
        painter.paint(view, quarterTurn, projection, {600, 400}, 0, 0, 1000, 300, 5, false, true, strokes.lifetime());
    EXPECT_EQ(facesOf(outside), std::set<std::size_t>{});
    strokes.terminate();
}

TEST_F(GeoTest, TheHeadPrimitiveNeedsTheCoresFaceData)
{
    // No face data here: every head-primitive call raises the core's model-loading error.
    for (const auto& call : std::vector<std::function<void()>>{
             [] { defaultHeadPrimitiveSizes(); },
             [] { faceGeoPrimitiveMaskNames(); },
             [this] { generateFaceGeoPrimitive({true}, 1, 1, 1, someHash, someHash, lifetime()); },
         }) {
        // The binding prefixes the core's message with "Model Loading: "; the message stays
        // readable afterwards while the error type has already been read and cleared.
        const std::string text = failureText(call);
        EXPECT_EQ(text, "Model Loading: " + std::string(wn_getLastErrorMessage()));
        EXPECT_EQ(wn_getLastError(), wn_ErrorType_None);
    }
}

TEST(HeadPrimitiveArithmeticTest, ProportionsAreRelativeToTheHeightInDouble)
{
    const float width = 0.1638f;
    const float height = 0.2391f;
    const float depth = 0.2017f;
    // Each size is multiplied by the double reciprocal of the height, so the height comes out as
    // exactly 1.
    const DefaultSizes sizes = proportionsOf(width, height, depth);
    EXPECT_EQ(sizes.height, 1.0);
    const double k = 1.0 / static_cast<double>(height);
    EXPECT_EQ(sizes.width, static_cast<double>(width) * k);
    EXPECT_EQ(sizes.depth, static_cast<double>(depth) * k);
    // For these inputs, float division differs from the double product in the last bits, so this
    // check can tell the two apart.
    EXPECT_NE(sizes.width, static_cast<double>(width / height)) << "computed in double, not float";
}

TEST(HeadPrimitiveArithmeticTest, HundredTimesTheDefaultsScaleByAHundred)
{
    const DefaultSizes defaults = proportionsOf(0.1638f, 0.2391f, 0.2017f);
    // Each factor is a size over its default: 100 times the defaults, rounded to float, gives 100
    // within float tolerance.
    const std::array<float, 3> factors =
        headScaleFactors(static_cast<float>(100 * defaults.width), static_cast<float>(100 * defaults.height),
                         static_cast<float>(100 * defaults.depth), defaults);
    for (const float factor : factors) {
        EXPECT_FLOAT_EQ(factor, 100.0f);
    }
    // Each size over its own default, in float.
    const std::array<float, 3> mixed = headScaleFactors(1.0f, 2.0f, 3.0f, defaults);
    EXPECT_EQ(mixed[0], 1.0f / static_cast<float>(defaults.width));
    // The default height is exactly 1, so its factor is the size itself.
    EXPECT_EQ(mixed[1], 2.0f);
    EXPECT_EQ(mixed[2], 3.0f / static_cast<float>(defaults.depth));
}

TEST_F(GeoTest, FbxExportWritesWhatTheCoreWrites)
{
    const std::filesystem::path folder = testFolder();
    const Geo cube = createCube(1, 1, 1, 2, 2, 2, someHash, someHash, lifetime());
    const math::Mat4F moved = math::Mat4F::fromRowMajorArgs(1, 0, 0, 3, 0, 1, 0, 4, 0, 0, 1, 5, 0, 0, 0, 1);

    // nullopt, an empty animation and a two-frame animation correspond to the three direct C calls
    // below: no animation, empty vectors, and two frames with two matrices.
    EXPECT_TRUE(writeGeoAsFbx(cube, path::toPath((folder / "still.fbx").string()), std::nullopt));
    EXPECT_TRUE(writeGeoAsFbx(cube, path::toPath((folder / "empty.fbx").string()), TrackAnimation{}));
    EXPECT_TRUE(writeGeoAsFbx(cube, path::toPath((folder / "moving.fbx").string()),
                              TrackAnimation{{utils::Frame{0}, utils::Frame{12}}, {math::Mat4F::IDENTITY, moved}}));

    // The same files written through the C interface directly.
    ASSERT_EQ(wn_utils_writeGeoAsFbx(cube.toImplPointer(), (folder / "still-c.fbx").c_str()), 1);
    wn_vector_wn_frame_t* frames = wn_vector_wn_frame_t_new();
    wn_vector_wn_mat4x4* matrices = wn_vector_wn_mat4x4_new();
    ASSERT_EQ(
        wn_utils_writeGeoAsFbxWithAnimations(cube.toImplPointer(), frames, matrices, (folder / "empty-c.fbx").c_str()),
        1);
    // Frame 0 has the identity and frame 12 has the translation by (3, 4, 5), the same as the
    // binding's animation.
    wn_vector_wn_frame_t_pushBack(frames, 0);
    wn_vector_wn_frame_t_pushBack(frames, 12);
    wn_vector_wn_mat4x4_pushBack(matrices, toWnMat4(math::Mat4F::IDENTITY));
    wn_vector_wn_mat4x4_pushBack(matrices, toWnMat4(moved));
    ASSERT_EQ(
        wn_utils_writeGeoAsFbxWithAnimations(cube.toImplPointer(), frames, matrices, (folder / "moving-c.fbx").c_str()),
        1);
    // These vectors are owned here and deleted after the last call that uses them.
    wn_vector_wn_frame_t_delete(frames);
    wn_vector_wn_mat4x4_delete(matrices);

    // Byte-equal files show that the binding passes the core the same data the direct calls do.
    for (const char* name : {"still", "empty", "moving"}) {
        const std::string written = fileBytes(folder / (std::string(name) + ".fbx"));
        EXPECT_FALSE(written.empty()) << name;
        EXPECT_EQ(written, fileBytes(folder / (std::string(name) + "-c.fbx"))) << name;
    }
    // The animation must change the file, or the byte comparisons above would prove nothing about
    // the animation.
    EXPECT_NE(fileBytes(folder / "moving.fbx"), fileBytes(folder / "still.fbx"));
}

TEST_F(GeoTest, AnExportTheCoreCannotWriteAnswersFalse)
{
    const Geo cube = createCube(1, 1, 1, 2, 2, 2, someHash, someHash, lifetime());
    // The folder does not exist, so the core cannot create the file.
    const path::Path unwritable = path::toPath((testFolder() / "no-such-folder" / "x.fbx").string());
    // Both paths answer false instead of throwing, and TearDown's check shows the failure left no
    // pending error.
    EXPECT_FALSE(writeGeoAsFbx(cube, unwritable, std::nullopt));
    EXPECT_FALSE(writeGeoAsFbx(cube, unwritable, TrackAnimation{{utils::Frame{1}}, {math::Mat4F::IDENTITY}}));
}

} // namespace
