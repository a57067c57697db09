// The test face data: the folder holds the files every version of the table names, and each file reads
// back, through the library's readers, to the in-memory face it was written from.
#include "LoadingChecks.h"
#include "face_testing/DataFiles.h"
#include "face_testing/MeshContents.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModelLoading.h"
#include "mw/geo/MeshFiles.h"
#include "mw/model/ModelFile.h"
#include "utils/Pgm.h"
#include "wn/utils/Paths.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

using face_testing::FaceDataOptions;
using face_testing::SyntheticFaceData;
using face_testing::TempFolder;
using loading_testing::largestDifference;

// Every file of the folder: the data-file writers leave nothing beside the files they write.
std::set<std::string> fileNames(std::filesystem::path const& folder)
{
    // directory_iterator is not recursive, so a subfolder shows up only as its own name. That is
    // what lets the check on root.path() find just "face_data".
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Each test gets its own fresh temporary folder, so file sets written by different tests never
// mix.
class SyntheticFaceDataFiles : public testing::Test {
protected:
    TempFolder root;
};

TEST_F(SyntheticFaceDataFiles, HoldTheFilesOfEveryVersionOfTheTable)
{
    // Default options; write returns the data folder it created under the given root.
    const std::filesystem::path folder = SyntheticFaceData().write(root.path());
    EXPECT_EQ(folder, root.path() / "face_data");
    // 28 fixed names: the identity and expression model files with their companions, two region
    // maps, two texture bases and six patch files.
    std::set<std::string> expected{"mf_mods105.dat",
                                   "mf_mods105_description.dat",
                                   "mf_mods105_options.dat",
                                   "mf_mods105_tracking_options.dat",
                                   "mw_mods108.dat",
                                   "mw_mods108_mesh_offset.obj",
                                   "mw_mods108_description.dat",
                                   "mw_mods108_options.dat",
                                   "mw_mods108_tracking_options.dat",
                                   "mf_mods108.dat",
                                   "mf_mods108_description.dat",
                                   "mf_mods108_options.dat",
                                   "mf_mods108_tracking_options.dat",
                                   "mw_mods112.dat",
                                   "mw_mods112_mesh_offset.obj",
                                   "mw_mods112_description.dat",
                                   "mw_mods112_options.dat",
                                   "mw_mods112_tracking_options.dat",
                                   "tex101.pgm",
                                   "tex102.pgm",
                                   "tb_mods101.dat",
                                   "tb_mods103.dat",
                                   "mf_patch_mods100.dat",
                                   "mf_patch_mods101.dat",
                                   "mf_patch_mods102.dat",
                                   "mf_patch_mods110.dat",
                                   "mf_patch_mods111.dat",
                                   "mf_patch_mods112.dat"};
    // Seven files for each of the six meshes, 42 in all. With the 28 above, set equality means
    // exactly 70 files and nothing else.
    for (std::string const m : {"107", "110", "111", "112", "113", "114"}) {
        for (std::string const& name :
             {"mesh" + m + ".fbx", "polygroups" + m + ".csv", "uv_set_names" + m + ".csv", "landmarks" + m + ".csv",
              "presetpins" + m + ".csv", "mesh" + m + "_upper_lip_vertices.csv",
              "mesh" + m + "_lower_lip_vertices.csv"}) {
            expected.insert(name);
        }
    }
    EXPECT_EQ(fileNames(folder), expected);
    EXPECT_EQ(fileNames(root.path()), std::set<std::string>{"face_data"});
}

TEST_F(SyntheticFaceDataFiles, MeshesAndMarkupReadBackToTheFaceOfTheirMeshNumber)
{
    const SyntheticFaceData data;
    const std::filesystem::path folder = data.write(root.path());
    std::set<std::size_t> pointCounts;
    // SCOPED_TRACE tags every failure in this pass with the mesh number.
    for (const std::int32_t m : SyntheticFaceData::meshNumbers()) {
        SCOPED_TRACE(m);
        const std::string number = std::to_string(m);
        const mw::geo::HModelGeo mesh = mw::geo::readFbx(folder / ("mesh" + number + ".fbx"));
        // Points, polygons and the first UV layer come back on mesh 0. The second layer comes back
        // as a separate UV set, which is why its size is asserted before uvSets[0] is read.
        EXPECT_EQ(face_testing::pointsOf(mesh.geo.mesh(0)), data.face(m).geo().geoVertices());
        EXPECT_EQ(face_testing::facesOf(mesh.geo.mesh(0)), data.meshData(m).polygons);
        EXPECT_EQ(face_testing::uvsOf(mesh.geo.mesh(0)), data.meshData(m).uvLayers[0]);
        ASSERT_EQ(mesh.uvSets.size(), 1u);
        EXPECT_EQ(mesh.uvSets[0], data.meshData(m).uvLayers[1]);
        EXPECT_EQ(mw::geo::readUvSetNames(folder / ("uv_set_names" + number + ".csv"), mesh),
                  (std::vector<std::string>{"standard 0", "vovadav"}));
        pointCounts.insert(mesh.geo.pointsCount());

        // The expected masks are built from the in-memory polygroups with the same face count, so
        // each mask's name and per-face flags can be compared one to one.
        const auto masks = mw::geo::readPolygroups(folder / ("polygroups" + number + ".csv"), mesh.geo.facesCount());
        std::vector<mw::geo::MeshMask> expectedMasks;
        mw::geo::buildMeshMasks(data.polygroups(m), mesh.geo.facesCount(), expectedMasks);
        ASSERT_EQ(masks.size(), expectedMasks.size());
        for (std::size_t i = 0; i < masks.size(); ++i) {
            EXPECT_EQ(masks[i].name, expectedMasks[i].name);
            EXPECT_EQ(masks[i].faceFlags, expectedMasks[i].faceFlags);
        }
        EXPECT_EQ(mw::geo::readLandmarksMarkup(folder / ("landmarks" + number + ".csv"), mesh.geo.pointsCount()),
                  data.landmarks(m));
        EXPECT_EQ(mw::geo::readPinsMarkup(folder / ("presetpins" + number + ".csv"), mesh.geo.pointsCount()),
                  data.presetPins(m));
        std::vector<std::uint32_t> upper, lower;
        // readLips takes the mesh number and the folder and fills both lists. The non-empty check
        // keeps an empty read from passing the comparison with empty expectations.
        mw::readLips(m, upper, lower, (folder));
        EXPECT_EQ(upper, data.lips(m).upper);
        EXPECT_EQ(lower, data.lips(m).lower);
        EXPECT_FALSE(upper.empty());
    }
    // The version lookup by point count tells every mesh apart.
    EXPECT_EQ(pointCounts, (std::set<std::size_t>{1015, 285, 80, 775, 208, 63}));
    // The head primitive's mesh has a neck mask.
    EXPECT_TRUE(data.polygroups(113).contains("Neck"));
}

TEST_F(SyntheticFaceDataFiles, ModelsOptionsAndTextureDataReadBackToTheMasterFaces)
{
    const SyntheticFaceData data;
    const auto folder = data.write(root.path());
    // Pairs each master mesh with the stems of the identity and expression model files written
    // from its face.
    struct Models {
        std::int32_t masterMesh;
        std::string identity;
        std::string expression;
    };
    for (Models const& models : {Models{107, "mf_mods105", "mw_mods108"}, Models{112, "mf_mods108", "mw_mods112"}}) {
        SCOPED_TRACE(models.identity);
        face_testing::SyntheticFace const& face = data.face(models.masterMesh);
        const auto points = static_cast<std::uint32_t>(face.geo().pointsCount());
        // The identity model is read with no mesh-offset path. The expected point count comes from
        // the master face.
        const mw::model::MFModel identity(folder / (models.identity + ".dat"), {},
                                          folder / (models.identity + "_description.dat"), mw::model::ModsTypes::MF02,
                                          {points, std::nullopt});
        // The coding is lossy, so values are compared within a tolerance rather than exactly.
        EXPECT_LE(largestDifference(identity.getMods(), face.identityModel().getMods()), 1e-4);
        // Two piecewise-linear arguments, each driving three modifications.
        EXPECT_EQ(identity.piecewiseLinearArgsCount(), 2u);
        EXPECT_EQ(identity.modsByPiecewiseLinearArg(), 3u);
        EXPECT_EQ(mw::model::readHModelOptions(folder.string() + "/" + models.identity + "_options.dat"),
                  face.identityOptions());
        // The tracking options file must match the options derived from the identity options, not
        // the identity options themselves.
        EXPECT_EQ(mw::model::readHModelOptions(folder.string() + "/" + models.identity + "_tracking_options.dat"),
                  face_testing::trackingOptionsOf(face.identityOptions()));

        // Unlike the identity model, the expression model is read with its mesh-offset OBJ, which
        // supplies the base offset checked below.
        const mw::model::MFModel expression(
            folder / (models.expression + ".dat"), folder / (models.expression + "_mesh_offset.obj"),
            folder / (models.expression + "_description.dat"), mw::model::ModsTypes::MF02, {points, std::nullopt});
        EXPECT_LE(largestDifference(expression.getMods(), face.expressionModel().getMods()), 1e-4);
        // Asserted first so the base-offset comparison never runs against a face that has none.
        ASSERT_TRUE(face.expressionModel().hasBaseOffset());
        EXPECT_LE(largestDifference(expression.getBaseOffset(), face.expressionModel().getBaseOffset()), 1e-5);
        EXPECT_EQ(mw::model::readHModelOptions(folder.string() + "/" + models.expression + "_options.dat"),
                  face.expressionOptions());
    }

    for (const std::int32_t number : {101, 103}) {
        mw::model::TextureModel const& expected = data.textureBasis(number);
        // The reader takes the point count and the modification count. 4 is the default count,
        // checked again by modsCount.
        const mw::model::TextureModel read(folder / ("tb_mods" + std::to_string(number) + ".dat"),
                                           {static_cast<std::uint32_t>(expected.pointsCount()), 4});
        EXPECT_EQ(read.getMask(), expected.getMask());
        EXPECT_LE(largestDifference(read.getModsStdVec(), expected.getModsStdVec()), 1e-4);
        EXPECT_LE(largestDifference(read.getMeanStdVec(), expected.getMeanStdVec()), 1e-4);
        EXPECT_EQ(read.modsCount(), 4u);
    }
    // These equal two of the mesh point counts above, 775 and 1015, so each basis matches a mesh.
    EXPECT_EQ(data.textureBasis(101).pointsCount(), 775u);
    EXPECT_EQ(data.textureBasis(103).pointsCount(), 1015u);

    for (const std::int32_t number : {101, 102}) {
        cv::Mat_<uchar> map;
        ASSERT_TRUE(utils::readPGM(wn::utils::toBoostPath(folder / ("tex" + std::to_string(number) + ".pgm")), map));
        // A zero infinity-norm difference means the map read back pixel for pixel. The maximum of
        // 2 shows the map uses its region labels rather than being blank.
        EXPECT_EQ(cv::norm(map, data.regionMap(number), cv::NORM_INF), 0.0);
        double largest = 0.0;
        cv::minMaxLoc(map, nullptr, &largest);
        EXPECT_EQ(largest, 2.0);
    }
}

TEST_F(SyntheticFaceDataFiles, PatchFilesHoldTheOverlappingPatchesOfTheirMesh)
{
    const SyntheticFaceData data;
    const auto folder = data.write(root.path());
    using Version = mw::model::PatchesVersion;
    struct Case {
        char const* file;
        Version version;
        std::int32_t mesh;
    };
    // Files 100 to 102 are TYPE_100 and 110 to 112 are TYPE_110. Within each, high, mid and low
    // poly belong to meshes 112, 113 and 114.
    for (Case const& c : {Case{"mf_patch_mods100.dat", Version::highPoly(Version::TYPE_100), 112},
                          Case{"mf_patch_mods101.dat", Version::midPoly(Version::TYPE_100), 113},
                          Case{"mf_patch_mods102.dat", Version::lowPoly(Version::TYPE_100), 114},
                          Case{"mf_patch_mods110.dat", Version::highPoly(Version::TYPE_110), 112},
                          Case{"mf_patch_mods111.dat", Version::midPoly(Version::TYPE_110), 113},
                          Case{"mf_patch_mods112.dat", Version::lowPoly(Version::TYPE_110), 114}}) {
        SCOPED_TRACE(c.file);
        // load returns an optional; has_value is asserted before any dereference.
        const auto read = mw::model::Patches::load(folder / c.file, c.version, wn::utils::NoProgressCallback());
        ASSERT_TRUE(read.has_value());
        const mw::model::Patches expected = data.patches(c.mesh).patches();
        EXPECT_EQ(read->verticesCount(), data.face(c.mesh).geo().pointsCount());
        EXPECT_EQ(read->vertexToLocal(), expected.vertexToLocal());
        EXPECT_EQ(read->overlappings().size(), expected.overlappings().size());
        EXPECT_GT(read->overlappings().size(), 0u);
        ASSERT_EQ(read->patchMods().size(), expected.patchMods().size());
        for (std::size_t p = 0; p < expected.patchMods().size(); ++p) {
            // Largest absolute element difference of each patch's matrix, within the coding's
            // 1e-4.
            EXPECT_LE((read->patchMods()[p].matrix() - expected.patchMods()[p].matrix()).cwiseAbs().maxCoeff(), 1e-4);
        }
    }
}

TEST_F(SyntheticFaceDataFiles, OptionsChooseObjMeshesSizesArgumentsAndTheNeuralNetworkModels)
{
    FaceDataOptions options;
    options.meshFormat = face_testing::MeshFileFormat::Obj;
    // A 40 by 50 grid has 41 by 51 vertices, hence 2091 points below.
    options.meshGrids[112] = {40, 50};
    options.faceShape.identityLinearArgs = 12;
    options.faceShape.expressionArgs = 7;
    options.textureBasisMods = 9;
    options.withNnModels = true;
    options.meshWithoutTextureUvSet = 113;
    const SyntheticFaceData data(options);
    const std::filesystem::path folder = data.write(root.path());

    EXPECT_FALSE(std::filesystem::exists(folder / "mesh112.fbx"));
    const mw::geo::HModelGeo mesh = mw::geo::readObj(folder / "mesh112.obj");
    EXPECT_EQ(mesh.geo.pointsCount(), 41u * 51u);
    // The OBJ mesh carries its single UV layer on the geometry, so no separate UV set is read.
    EXPECT_TRUE(mesh.uvSets.empty());
    // The one UV set of an OBJ mesh carries the texture.
    EXPECT_EQ(mw::geo::readUvSetNames(folder / "uv_set_names112.csv", mesh), std::vector<std::string>{"vovadav"});
    // Mesh 113 is written without the texture UV set, so its one set is named "custom 1".
    EXPECT_EQ(mw::geo::readUvSetNames(folder / "uv_set_names113.csv", mw::geo::readObj(folder / "mesh113.obj")),
              std::vector<std::string>{"custom 1"});

    // 12 linear arguments plus the 2 piecewise-linear ones seen earlier give 14.
    EXPECT_EQ(data.face(112).identityModel().argsCount(), 14u);
    EXPECT_EQ(data.face(113).expressionModel().argsCount(), 7u);
    EXPECT_EQ(data.textureBasis(103).modsCount(), 9u);
    // The neural-network files go under root/"nn", beside the data folder rather than inside it.
    EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / "nn" / "faces.dat"));
    EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / "nn" / "landmarks.dat"));
}

TEST_F(SyntheticFaceDataFiles, FaultsLeaveOutOrCutShortTheNamedFiles)
{
    // Reference bytes from a fault-free write into a different temporary folder.
    const std::string whole = face_testing::readFileBytes(SyntheticFaceData().write(root.path()) / "mf_mods108.dat");
    FaceDataOptions options;
    options.faults = {{"mesh112.fbx", face_testing::FileFault::Missing},
                      {"mf_mods108.dat", face_testing::FileFault::CutShort}};
    TempFolder other;
    const std::filesystem::path folder = SyntheticFaceData(options).write(other.path());
    EXPECT_FALSE(std::filesystem::exists(folder / "mesh112.fbx"));
    // CutShort keeps the first size / 2 bytes; for 1001 bytes that is 500.
    EXPECT_EQ(face_testing::readFileBytes(folder / "mf_mods108.dat"), whole.substr(0, whole.size() / 2));

    // A fault naming a file the table never writes makes write throw std::invalid_argument.
    options.faults = {{"mf_patch_mods-1.dat", face_testing::FileFault::Missing}};
    EXPECT_THROW(SyntheticFaceData(options).write(other.path()), std::invalid_argument);
}

} // namespace
