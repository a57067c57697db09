// Face meshes from binary FBX files.
#include "face_testing/FaceMeshFbx.h"
#include "face_testing/MeshContents.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "fbx/Binary.h"
#include "mw/geo/MeshFiles.h"
#include "wn/Exceptions.h"
#include "wn/utils/GeoFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using face_testing::FaceMeshData;
using face_testing::FaceMeshFbxOptions;
using face_testing::facesOf;
using face_testing::normalsOf;
using face_testing::pointsOf;
using face_testing::uvsOf;
using Face = face_testing::MeshFace;
using wn::geo::AttributeType;

// A quad beside two triangles over six control points, the last of them used by no polygon.
FaceMeshData mixedPolygons()
{
    // Control point 5, at (9, 9, 9), is in no polygon, so a reader that keeps only referenced
    // points would fail the round trip.
    FaceMeshData mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5f, 0}, {9, 9, 9}};
    // The quad and the two triangles share points 1, 2 and 4, so corners outnumber the points that
    // polygons actually use.
    mesh.polygons = {{0, 1, 2, 3}, {1, 4, 2}, {3, 2, 4}};
    for (std::size_t c = 0; c < mesh.cornersCount(); ++c) {
        // One normal per corner, each with its own y of c / 10, so a normal read back at the wrong
        // corner makes the comparison fail.
        mesh.normals.emplace_back(0.0f, float(c) / 10.0f, 1.0f);
    }
    return mesh;
}

// `count` UV layers over a grid; layer i holds (i + corner / 100, -i).
FaceMeshData gridWithUvLayers(std::size_t count)
{
    FaceMeshData mesh = face_testing::gridFaceMesh(2, 1);
    // The grid's own UV layers are dropped, so the mesh holds only the `count` generated layers.
    mesh.uvLayers.clear();
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<glm::vec2> layer;
        for (std::size_t c = 0; c < mesh.cornersCount(); ++c) {
            // For example, layer 2 at corner 3 is (2.03, -2); every value differs across layers
            // and corners, so a swapped layer or corner is caught.
            layer.emplace_back(float(i) + float(c) / 100.0f, -float(i));
        }
        mesh.uvLayers.push_back(layer);
    }
    return mesh;
}

// Returns the first direct child with that name, or nullptr. The pointer aims into
// `parent.children` and goes stale once that vector reallocates or erases.
fbx::Node* childNamed(fbx::Node& parent, std::string const& name)
{
    const auto found = std::find_if(parent.children.begin(), parent.children.end(),
                                    [&](fbx::Node const& child) { return child.name == name; });
    return found == parent.children.end() ? nullptr : &*found;
}

void removeChildren(fbx::Node& parent, std::function<bool(fbx::Node const&)> const& which)
{
    // Only direct children are tested; grandchildren are never looked at.
    std::erase_if(parent.children, which);
}

// Unlike childNamed, a missing node throws, so a broken test setup fails loudly instead of
// dereferencing null.
fbx::Node& topLevel(fbx::Document& document, std::string const& name)
{
    for (fbx::Node& node : document.nodes) {
        if (node.name == name) {
            return node;
        }
    }
    throw std::logic_error("no " + name);
}

class FbxReader : public testing::Test {
protected:
    // Writes the mesh through the test writer, with options for version, precision and layer
    // mappings.
    std::filesystem::path write(FaceMeshData const& mesh, FaceMeshFbxOptions const& options = {})
    {
        // The post-increment gives face0.fbx, face1.fbx and so on, so a test that writes several
        // times never overwrites a file it has already read.
        const auto path = folder.path() / ("face" + std::to_string(files++) + ".fbx");
        face_testing::writeFaceMeshFbx(path, mesh, options);
        return path;
    }

    // Writes a document exactly as a test built or altered it, so malformed structures reach the
    // reader unchanged.
    std::filesystem::path write(fbx::Document const& document)
    {
        const auto path = folder.path() / ("face" + std::to_string(files++) + ".fbx");
        face_testing::writeFbxDocument(path, document);
        return path;
    }

    // Returns the ModelLoadingException message, or "no failure" when the read succeeds. Any other
    // exception type escapes and fails the test.
    static std::string failure(std::filesystem::path const& path)
    {
        try {
            mw::geo::readFbx(path);
        } catch (wn::exceptions::ModelLoadingException const& error) {
            return error.what();
        }
        return "no failure";
    }

    // The failure text of a grid document changed by `change`.
    std::string failureOf(std::function<void(fbx::Document&)> const& change)
    {
        // The expected messages in the failure cases below count this grid's 16 control points and
        // 36 UV values.
        fbx::Document document = face_testing::faceMeshFbxDocument(face_testing::gridFaceMesh(3, 3));
        // The change runs on a fresh document each call, so the cases never see one another's
        // edits.
        change(document);
        return failure(write(document));
    }

    face_testing::TempFolder folder;
    int files = 0;
};

TEST_F(FbxReader, GridComesBackFromEveryVersionAndVertexPrecision)
{
    const FaceMeshData grid = face_testing::gridFaceMesh(6, 5);
    // Both file versions are crossed with both vertex precisions, which gives four round trips.
    for (const std::uint32_t version : {7400u, 7500u}) {
        for (const bool floatVertices : {false, true}) {
            // The trace labels a failure with the version and precision that produced it.
            SCOPED_TRACE(testing::Message() << "version " << version << ", float vertices " << floatVertices);
            FaceMeshFbxOptions options;
            options.version = version;
            options.floatVertices = floatVertices;
            const mw::geo::HModelGeo face = mw::geo::readFbx(write(grid, options));
            ASSERT_EQ(face.geo.meshesCount(), 1u);
            // Equality covers points, polygons, normals and the single UV layer together.
            EXPECT_EQ(face_testing::faceMeshDataOf(face.geo.mesh(0)), grid);
            EXPECT_EQ(face.geo.mesh(0).uvsAttribute(), AttributeType::FACE_VERTEX_BASED);
            // A single UV layer is the mesh's own UVs, so no additional sets, masks or set names
            // appear.
            EXPECT_TRUE(face.uvSets.empty());
            EXPECT_TRUE(face.masks.empty());
            EXPECT_TRUE(face.uvSetNames.empty());
        }
    }
}

TEST_F(FbxReader, WrittenFaceMeshIsRealFbxThatAssimpImportsWithTheSameFaces)
{
    const auto path = write(face_testing::gridFaceMesh(6, 5));
    // A second, independent loader must see the same faces: 6 × 5 gives 30 quads, and the mixed
    // mesh gives 3 polygons.
    EXPECT_EQ(wn::utils::loadGeo(path.string()).facesCount(), 30u);
    const auto mixed = write(mixedPolygons());
    EXPECT_EQ(wn::utils::loadGeo(mixed.string()).facesCount(), 3u);
}

TEST_F(FbxReader, QuadsBesideTrianglesKeepTheirSizesAndEveryControlPoint)
{
    const FaceMeshData mixed = mixedPolygons();
    const mw::geo::HModelGeo face = mw::geo::readFbx(write(mixed));
    // Equality requires the quad to stay four-sided and the unused control point 5 to survive.
    EXPECT_EQ(face_testing::faceMeshDataOf(face.geo.mesh(0)), mixed);
}

TEST_F(FbxReader, NormalsPerControlPointArePerCornerInTheMesh)
{
    // Per-corner normals are replaced by one normal per control point, point p getting (p, 0, 1),
    // and are written with the ByVertice mapping.
    FaceMeshData mixed = mixedPolygons();
    mixed.normals.clear();
    for (std::size_t p = 0; p < mixed.points.size(); ++p) {
        mixed.normals.emplace_back(float(p), 0.0f, 1.0f);
    }
    mixed.normalsPerPoint = true;
    FaceMeshFbxOptions options;
    options.normalsMapping = face_testing::FbxNormalsMapping::ByVertice;
    const wn::geo::Mesh mesh = mw::geo::readFbx(write(mixed, options)).geo.mesh(0);
    std::vector<glm::vec3> expected;
    // Expands the per-point normals through each polygon; for example, polygon {1, 4, 2} expects
    // (1,0,1), (4,0,1), (2,0,1).
    for (auto const& polygon : mixed.polygons) {
        for (const std::uint32_t point : polygon) {
            expected.push_back(mixed.normals[point]);
        }
    }
    EXPECT_EQ(mesh.normalsAttribute(), AttributeType::FACE_VERTEX_BASED);
    EXPECT_EQ(normalsOf(mesh), expected);
}

TEST_F(FbxReader, IndexedUvsAreResolvedPerCorner)
{
    const FaceMeshData grid = face_testing::gridFaceMesh(4, 3);
    FaceMeshFbxOptions options;
    // UVs are stored as distinct values plus a per-corner index rather than one value per corner.
    options.uvsIndexToDirect = true;
    const auto path = write(grid, options);
    // The grid's corners share UVs, so the indexed file holds fewer distinct values than corners.
    const fbx::Document document = fbx::decodeBinary([&] {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }());
    fbx::Node const* uv = document.node("Objects")->child("Geometry")->child("LayerElementUV")->child("UV");
    // Each UV takes two doubles, so fewer than 2 × corners doubles shows the values really are
    // shared through the index.
    EXPECT_LT(std::get<std::vector<double>>(uv->properties[0]).size(), 2 * grid.cornersCount());

    // The reader must expand the index back to exactly the per-corner UVs.
    EXPECT_EQ(uvsOf(mw::geo::readFbx(path).geo.mesh(0)), grid.uvLayers[0]);
}

TEST_F(FbxReader, UvLayersAfterTheFirstBecomeAdditionalSetsUpToSixteenLayers)
{
    // 20 goes past the cap, while 1 gives an empty set list.
    for (const std::size_t layers : {1u, 3u, 16u, 20u}) {
        SCOPED_TRACE(testing::Message() << layers << " layers");
        const FaceMeshData grid = gridWithUvLayers(layers);
        const mw::geo::HModelGeo face = mw::geo::readFbx(write(grid));
        EXPECT_EQ(uvsOf(face.geo.mesh(0)), grid.uvLayers[0]);
        // The first layer becomes the mesh UVs, so the sets are layers 1 through min(layers, 16) -
        // 1: for 20 layers, layers 1 to 15 only.
        const std::vector<std::vector<glm::vec2>> expected(grid.uvLayers.begin() + 1,
                                                           grid.uvLayers.begin() + std::min<std::size_t>(layers, 16));
        EXPECT_EQ(face.uvSets, expected);
    }
}

TEST_F(FbxReader, UvLayersAreFoundByTheirIndexAndStopAtTheFirstGap)
{
    const FaceMeshData grid = gridWithUvLayers(4);
    fbx::Document document = face_testing::faceMeshFbxDocument(grid);
    fbx::Node& geometry = face_testing::faceMeshFbxGeometry(document);
    // Layers 0, 1, 2, 3 stored as 3, 2, 0, 1.
    std::vector<fbx::Node> layers;
    // Copies of the four UV layer nodes, in their stored order 0, 1, 2, 3.
    for (fbx::Node const& child : geometry.children) {
        if (child.name == "LayerElementUV") {
            layers.push_back(child);
        }
    }
    removeChildren(geometry, [](fbx::Node const& child) { return child.name == "LayerElementUV"; });
    // The layers are re-added in the order 3, 2, 0, 1, so file order no longer matches each
    // layer's index property.
    for (const int i : {3, 2, 0, 1}) {
        geometry.children.push_back(layers[i]);
    }
    // The sets still come out in index order 1, 2, 3, which shows the reader matches layers by
    // property 0 rather than by position.
    EXPECT_EQ(mw::geo::readFbx(write(document)).uvSets,
              (std::vector<std::vector<glm::vec2>>{grid.uvLayers[1], grid.uvLayers[2], grid.uvLayers[3]}));

    // Dropping the layer whose index is 2 leaves the indices 0, 1, 3.
    removeChildren(geometry, [](fbx::Node const& child) {
        return child.name == "LayerElementUV" && std::get<std::int32_t>(child.properties[0]) == 2;
    });
    // Layer 3 is lost along with 2: reading stops at the first missing index even though a later
    // layer exists.
    EXPECT_EQ(mw::geo::readFbx(write(document)).uvSets, (std::vector<std::vector<glm::vec2>>{grid.uvLayers[1]}));
}

TEST_F(FbxReader, UnterminatedLastPolygonIsLost)
{
    const FaceMeshData grid = gridWithUvLayers(2);
    FaceMeshFbxOptions options;
    // The last polygon's final index is written without its closing mark, so that polygon never
    // ends.
    options.leaveLastPolygonOpen = true;
    const mw::geo::HModelGeo face = mw::geo::readFbx(write(grid, options));
    wn::geo::Mesh const& mesh = face.geo.mesh(0);
    // Only the first polygon survives.
    EXPECT_EQ(facesOf(mesh), std::vector<Face>{grid.polygons[0]});
    // The control points are all kept even so.
    EXPECT_EQ(mesh.pointsCount(), grid.points.size());
    // Normals and both UV layers are cut to the first polygon's four corners, so per-corner data
    // stays aligned with the faces that remain.
    EXPECT_EQ(normalsOf(mesh), std::vector<glm::vec3>(grid.normals.begin(), grid.normals.begin() + 4));
    EXPECT_EQ(uvsOf(mesh), std::vector<glm::vec2>(grid.uvLayers[0].begin(), grid.uvLayers[0].begin() + 4));
    ASSERT_EQ(face.uvSets.size(), 1u);
    EXPECT_EQ(face.uvSets[0], std::vector<glm::vec2>(grid.uvLayers[1].begin(), grid.uvLayers[1].begin() + 4));
}

TEST_F(FbxReader, TheFirstMeshModelAndItsConnectedMeshGeometryAreRead)
{
    const FaceMeshData mixed = mixedPolygons();
    fbx::Document document = face_testing::faceMeshFbxDocument(face_testing::gridFaceMesh(1, 1));
    fbx::Document other = face_testing::faceMeshFbxDocument(mixed);
    fbx::Node& objects = topLevel(document, "Objects");
    fbx::Node& connections = topLevel(document, "Connections");
    // Builds an object node from an id, a name property and an object class, as the reader expects
    // of Objects children.
    const auto object = [](char const* type, std::int64_t id, char const* objectClass) {
        return fbx::Node{type, {id, std::string("x\0\x01", 3) + type, std::string(objectClass)}, {}};
    };
    // Builds a connection node of the given kind that links a child id to a parent id.
    const auto connect = [](char const* kind, std::int64_t child, std::int64_t parent) {
        return fbx::Node{"C", {std::string(kind), child, parent}, {}};
    };
    // Before the grid's model: a null model, and a mesh model whose geometry is a blend shape, then the
    // mixed mesh under "OP" and finally under "OO".
    fbx::Node mixedGeometry = face_testing::faceMeshFbxGeometry(other);
    // The mixed geometry gets id 77 so the connections below can point at it.
    mixedGeometry.properties[0] = std::int64_t{77};
    // The added objects go before the grid's own, so a reader that takes the first mesh model
    // meets model 6 before the grid.
    objects.children.insert(
        objects.children.begin(),
        {object("Model", 5, "Null"), object("Model", 6, "Mesh"), object("Geometry", 66, "Shape"), mixedGeometry});
    // Null model 5 comes first and must be skipped. Model 6 is linked to a Shape geometry (66), to
    // 77 by "OP", to an id with no object (1000) and to 77 by "OO"; only the last is expected to
    // be used.
    connections.children.insert(connections.children.begin(),
                                {connect("OO", 66, 6), connect("OP", 77, 6), connect("OO", 1000, 6),
                                 connect("OO", 77, 6), connect("OO", 2000, 5)});
    const wn::geo::Mesh mesh = mw::geo::readFbx(write(document)).geo.mesh(0);
    // Reading the mixed points and polygons rather than the one-cell grid confirms that model 6
    // and geometry 77 were chosen.
    EXPECT_EQ(pointsOf(mesh), mixed.points);
    EXPECT_EQ(facesOf(mesh), mixed.polygons);
}

TEST_F(FbxReader, DocumentsWithoutAReadableMeshFailWithTheirCause)
{
    // Prefix of every message about malformed contents, as opposed to a missing mesh, points or
    // faces.
    const std::string parse = "failed to parse face geometry FBX: ";
    // Turns an edit of the first geometry node into an edit of the whole document, the form
    // failureOf takes.
    const auto geometryChange = [](std::function<void(fbx::Node&)> change) {
        return [=](fbx::Document& document) { change(face_testing::faceMeshFbxGeometry(document)); };
    };
    // Replaces property 0 of a geometry child that must exist, since the result of childNamed is
    // dereferenced without a check.
    const auto setChild = [&](std::string name, fbx::Property value) {
        return geometryChange([=](fbx::Node& geometry) { childNamed(geometry, name)->properties[0] = value; });
    };
    // Sets the property if the named child is present in the layer element, and otherwise appends
    // a child holding only that value.
    const auto setInElement = [&](std::string element, std::string name, fbx::Property value) {
        return geometryChange([=](fbx::Node& geometry) {
            fbx::Node* parent = childNamed(geometry, element);
            if (fbx::Node* child = childNamed(*parent, name)) {
                child->properties[0] = value;
            } else {
                parent->children.push_back(fbx::Node{name, {value}, {}});
            }
        });
    };
    // Removes every direct geometry child with that name.
    const auto removeChild = [&](std::string name) {
        return geometryChange([=](fbx::Node& geometry) {
            removeChildren(geometry, [&](fbx::Node const& child) { return child.name == name; });
        });
    };
    struct Case {
        char const* what;
        std::function<void(fbx::Document&)> change;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"no mesh model",
         [](fbx::Document& document) { topLevel(document, "Objects").children[0].properties[2] = std::string("Null"); },
         "face geometry FBX has no mesh"},
        {"no connected geometry",
         [](fbx::Document& document) { topLevel(document, "Connections").children.pop_back(); },
         "face geometry FBX has no mesh"},
        {"no objects",
         [](fbx::Document& document) { std::erase_if(document.nodes, [](auto& n) { return n.name == "Objects"; }); },
         "face geometry FBX has no mesh"},
        {"no vertices", removeChild("Vertices"), "face geometry has no points"},
        {"empty vertices", setChild("Vertices", std::vector<double>{}), "face geometry has no points"},
        {"integer vertices", setChild("Vertices", std::vector<std::int32_t>{0, 0, 0}),
         parse + "Vertices is not an array of numbers"},
        {"incomplete point", setChild("Vertices", std::vector<double>{0, 0, 0, 1}),
         parse + "Vertices holds an incomplete point"},
        {"a vertex coordinate that is NaN", setChild("Vertices", std::vector<double>{0, std::nan(""), 0}),
         parse + "Vertices holds a value that is not a finite float"},
        {"a vertex coordinate beyond the float range", setChild("Vertices", std::vector<double>{0, 0, 1e39}),
         parse + "Vertices holds a value that is not a finite float"},
        {"an infinite float vertex coordinate",
         setChild("Vertices", std::vector<float>{0, 0, -std::numeric_limits<float>::infinity()}),
         parse + "Vertices holds a value that is not a finite float"},
        {"a normal that is NaN",
         setInElement("LayerElementNormal", "Normals", std::vector<double>(16 * 3, std::nan(""))),
         parse + "Normals holds a value that is not a finite float"},
        {"no polygons", removeChild("PolygonVertexIndex"), "face geometry has no faces"},
        {"empty polygons", setChild("PolygonVertexIndex", std::vector<std::int32_t>{}), "face geometry has no faces"},
        {"index above the control points", setChild("PolygonVertexIndex", std::vector<std::int32_t>{0, 1, ~16}),
         parse + "polygon vertex index 16 is not below the 16 control points"},
        {"open index above the control points", setChild("PolygonVertexIndex", std::vector<std::int32_t>{0, 99}),
         parse + "polygon vertex index 99 is not below the 16 control points"},
        {"normals shorter than the corners",
         setInElement("LayerElementNormal", "Normals", std::vector<double>{0, 0, 1}),
         parse + "LayerElementNormal holds fewer Normals entries than its mapping needs"},
        {"normals mapped to all", setInElement("LayerElementNormal", "MappingInformationType", std::string("AllSame")),
         parse + "LayerElementNormal mapping \"AllSame\" is not supported"},
        {"normals referenced by index",
         setInElement("LayerElementNormal", "ReferenceInformationType", std::string("Index")),
         parse + "LayerElementNormal reference \"Index\" is not supported"},
        {"normals without data", geometryChange([](fbx::Node& geometry) {
             // Removes the Normals array and leaves the layer element and its mapping in place.
             removeChildren(*childNamed(geometry, "LayerElementNormal"),
                            [](fbx::Node const& child) { return child.name == "Normals"; });
         }),
         parse + "LayerElementNormal has no Normals"},
        {"incomplete uv", setInElement("LayerElementUV", "UV", std::vector<double>{0, 0, 1}),
         parse + "LayerElementUV UV holds an incomplete value"},
        {"uv index outside the values",
         [&](fbx::Document& document) {
             // Switches the UV layer to indexed reference and gives it 36 zero entries, all inside
             // the values except entry 20.
             fbx::Node* uvs = childNamed(face_testing::faceMeshFbxGeometry(document), "LayerElementUV");
             childNamed(*uvs, "ReferenceInformationType")->properties[0] = std::string("IndexToDirect");
             std::vector<std::int32_t> index(36, 0);
             // 72 is twice the 36 values, so an index that was wrongly doubled to reach the UV
             // pairs would be caught.
             index[20] = 72;
             uvs->children.push_back(fbx::Node{"UVIndex", {index}, {}});
         },
         parse + "LayerElementUV UVIndex entry 72 is outside its 36 values"},
        {"uv index too short",
         [&](fbx::Document& document) {
             fbx::Node* uvs = childNamed(face_testing::faceMeshFbxGeometry(document), "LayerElementUV");
             childNamed(*uvs, "ReferenceInformationType")->properties[0] = std::string("IndexToDirect");
             // 35 entries is one fewer than the 36 corners the mapping needs.
             uvs->children.push_back(fbx::Node{"UVIndex", {std::vector<std::int32_t>(35, 0)}, {}});
         },
         parse + "LayerElementUV holds fewer UVIndex entries than its mapping needs"},
        {"uvs without index", setInElement("LayerElementUV", "ReferenceInformationType", std::string("IndexToDirect")),
         parse + "LayerElementUV has no UVIndex"},
        {"uvs per point beyond their values",
         [&](fbx::Document& document) {
             // Per-point mapping with 15 UVs, one fewer than the 16 control points.
             setInElement("LayerElementUV", "MappingInformationType", std::string("ByVertex"))(document);
             setInElement("LayerElementUV", "UV", std::vector<double>(2 * 15, 0.0))(document);
         },
         parse + "LayerElementUV holds fewer UV entries than its mapping needs"},
        {"uvs per point",
         [&](fbx::Document& document) {
             // The same per-point mapping spelled ByVertice, with exactly 16 UVs, has to read
             // without error.
             setInElement("LayerElementUV", "MappingInformationType", std::string("ByVertice"))(document);
             setInElement("LayerElementUV", "UV", std::vector<double>(2 * 16, 0.0))(document);
         },
         "no failure"},
    };
    // Each case starts from a fresh grid document and file, and `what` names the case that fails.
    for (Case const& c : cases) {
        EXPECT_EQ(failureOf(c.change), c.expected) << c.what;
    }
}

TEST_F(FbxReader, DamagedOrForeignFilesFailAsUnparsable)
{
    // An 8 × 8 grid makes a file large enough that half of it ends inside node data.
    face_testing::writeFaceMeshFbx(folder.path() / "whole.fbx", face_testing::gridFaceMesh(8, 8));
    std::ifstream file(folder.path() / "whole.fbx", std::ios::binary);
    const std::string whole(std::istreambuf_iterator<char>(file), {});
    const std::string prefix = "failed to parse face geometry FBX: FBX: ";
    // A half file is checked only by prefix, because its detail depends on where the cut lands.
    const std::vector<std::pair<std::string, std::string>> cases{
        {whole.substr(0, whole.size() / 2), prefix},
        {whole.substr(0, 27), prefix + "file ends before the closing null record"},
        {"", prefix + "not a binary FBX file (header missing)"},
        {"; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n}\n",
         prefix + "not a binary FBX file (header missing)"},
    };
    for (auto const& [bytes, expected] : cases) {
        // Every case reuses damaged.fbx, which is safe because each read completes before the next
        // write.
        const std::string text = failure(face_testing::writeTextFile(folder.path() / "damaged.fbx", bytes));
        // Only the prefix is compared, but the size check also demands some detail text after the
        // common prefix.
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_GT(text.size(), prefix.size());
    }
}

TEST_F(FbxReader, MissingFileFailsToOpen)
{
    EXPECT_EQ(failure(folder.path() / "absent.fbx"), "failed to open face geometry file");
    // A directory passed as the path fails the same way as an absent file.
    EXPECT_EQ(failure(folder.path()), "failed to open face geometry file");
}

TEST_F(FbxReader, ReadsOnSeveralThreadsKeepTheirOwnResultsAndErrors)
{
    const auto good = write(face_testing::gridFaceMesh(5, 5));
    const auto bad = face_testing::writeTextFile(folder.path() / "bad.fbx", "; FBX 7.4.0 project file\n");
    // Each thread appends only to its own vector, and the outer vector is never resized, so the
    // threads share no written state.
    std::vector<std::vector<std::string>> outcomes(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < outcomes.size(); ++t) {
        // `t` is captured by value so each thread keeps its own index while the rest is captured
        // by reference.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // The parity is shifted by t, so at every step some threads read the good file
                // while others read the bad one.
                const bool readGood = (i + t) % 2 == 0;
                outcomes[t].push_back(readGood ? std::to_string(mw::geo::readFbx(good).geo.facesCount())
                                               : failure(bad));
            }
        });
    }
    // Joining before the checks makes every outcome complete and visible.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < outcomes.size(); ++t) {
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(outcomes[t][i],
                      (i + t) % 2 == 0 ? std::string("25")
                                       : "failed to parse face geometry FBX: FBX: not a binary FBX "
                                         "file (header missing)");
        }
    }
}

} // namespace
