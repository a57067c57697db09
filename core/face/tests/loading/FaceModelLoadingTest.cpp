// Loading face models from a face-data folder: the files of every version, required and optional data,
// the process-wide cache and its handles, and the conversion of non-master versions through the caches
// folder.
#include "LoadingChecks.h"
#include "face_testing/ConvertedFiles.h"
#include "face_testing/DataFiles.h"
#include "face_testing/FaceMeshFbx.h"
#include "face_testing/MeshContents.h"
#include "face_testing/RecordingProgress.h"
#include "face_testing/ScopedEnvironmentVariable.h"
#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "face_testing/Thrown.h"
#include "mw/FaceData.h"
#include "mw/FaceModel.h"
#include "mw/FaceModelLoading.h"
#include "mw/model/ModelFile.h"
#include "mw/model/ModelReach.h"
#include "mw/model/ModsConversion.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

using face_testing::FaceDataOptions;
using face_testing::FileFault;
using face_testing::SyntheticFaceData;
using loading_testing::largestConversionDifference;
using loading_testing::largestDifference;
using mw::FaceModel;

mw::FaceModelVersion version(std::int32_t number)
{
    return mw::getFaceModelVersion(number).value();
}

FaceModel load(std::int32_t number, std::filesystem::path const& folder)
{
    return FaceModel::instance(version(number), wn::utils::NoProgressCallback(), folder);
}

// The version converted from the folder with nothing cached before.
FaceModel convertedAlone(std::int32_t number, std::filesystem::path const& folder)
{
    return face_testing::LoadedAlone(number, folder).model();
}

std::vector<glm::vec3> pointsOf(FaceModel const& model)
{
    return model.geo().geoVertices();
}

std::vector<glm::vec2> firstMeshUvs(FaceModel const& model)
{
    return {model.geo().mesh(0).uvBegin(), model.geo().mesh(0).uvEnd()};
}

std::vector<std::string> maskNames(std::vector<mw::geo::MeshMask> const& masks)
{
    std::vector<std::string> names;
    for (auto const& mask : masks) {
        names.push_back(mask.name);
    }
    return names;
}

mw::model::PointGroup pointGroup(std::vector<std::uint32_t> const& indices)
{
    return {indices.begin(), indices.end()};
}

// Writes the file anew with `edit` applied to its bytes, keeping its size and modification time.
void editKeepingSizeAndTime(std::filesystem::path const& file, std::function<void(std::string&)> const& edit)
{
    const auto written = std::filesystem::last_write_time(file);
    std::string bytes = face_testing::readFileBytes(file);
    const std::size_t size = bytes.size();
    edit(bytes);
    ASSERT_EQ(bytes.size(), size);
    face_testing::writeFileBytes(file, bytes);
    std::filesystem::last_write_time(file, written);
}

// Puts a new folder in the place of the folder, holding its files (moved, so each keeps its content and
// times): the same data at the same path, which the process-wide cache takes for another folder, as a
// process that had not loaded it would.
void renewFolder(std::filesystem::path const& folder)
{
    const std::filesystem::path renewed = folder.string() + " renewed";
    std::filesystem::create_directory(renewed);
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::rename(entry.path(), renewed / entry.path().filename());
    }
    std::filesystem::remove(folder);
    std::filesystem::rename(renewed, folder);
}

class FaceModelLoading : public testing::Test {
protected:
    // A face-data folder of the synthetic face, written afresh into a folder of this test. The cache knows
    // a folder once it is loaded: a test that must load again names another one.
    std::filesystem::path write(FaceDataOptions const& options = {}, std::string const& name = "data")
    {
        return (SyntheticFaceData(options).write(root.path() / name));
    }

    // The version loaded through a copy of the folder: past the process-wide cache, from the caches folder
    // of this test's home, as another process would load it.
    FaceModel loadAnew(std::int32_t number, std::filesystem::path const& folder)
    {
        return load(number, face_testing::copyOfFolder(folder, root.path() / "copies"));
    }

    // By their names without the key.
    std::set<std::string> cachedFiles() const
    {
        std::set<std::string> names;
        for (auto const& [name, path] : face_testing::convertedFiles(home.cachesFolder())) {
            names.insert(name);
        }
        return names;
    }

    std::filesystem::path cachedFile(std::string const& name) const
    {
        return face_testing::convertedFiles(home.cachesFolder()).at(name);
    }

    face_testing::ScopedHome home; // an empty caches folder
    face_testing::TempFolder root;
    const SyntheticFaceData data;
};

TEST_F(FaceModelLoading, EveryVersionOfTheTableLoadsItsMeshModelsOptionsTextureAndBasis)
{
    const auto folder = write();
    for (mw::FaceModelVersion const& row : mw::ALL_FACE_VERSIONS) {
        SCOPED_TRACE(row.number);
        const FaceModel model = load(row.number, folder);
        const std::int32_t master = mw::getMasterVersion(row.group).meshNumber;
        face_testing::SyntheticFace const& face = data.face(row.meshNumber);
        EXPECT_EQ(model.version().number, row.number);
        EXPECT_EQ(pointsOf(model), face.geo().geoVertices());
        EXPECT_EQ(model.masks().size(), data.polygroups(row.meshNumber).size());
        EXPECT_EQ(model.mesh().uvSetNames, (std::vector<std::string>{"standard 0", "vovadav"}));
        EXPECT_EQ(model.mesh().landmarks, data.landmarks(row.meshNumber));
        EXPECT_EQ(model.mesh().presetPins, data.presetPins(row.meshNumber));
        EXPECT_EQ(model.uvsCount(), 2u);

        // The texture is drawn in the UV set named like the version.
        ASSERT_TRUE(model.defaultTextureInfo().has_value());
        EXPECT_EQ(cv::norm(model.defaultTextureInfo()->regions(), data.regionMap(row.textureNumber), cv::NORM_INF),
                  0.0);
        EXPECT_EQ(face_testing::uvsOf(model.defaultTextureInfo()->mesh()), model.mesh().uvSets[0]);

        // Models of the mesh's points; the options are the master's, whatever the level of detail.
        face_testing::SyntheticFace const& masterFace = data.face(master);
        EXPECT_EQ(model.faceMods().model.verticesCount(), face.geo().pointsCount());
        EXPECT_EQ(model.faceMods().model.piecewiseLinearArgsCount(), 2u);
        EXPECT_EQ(model.faceMods().model.argsCount(), 8u);
        EXPECT_EQ(model.faceMods().options, masterFace.identityOptions());
        EXPECT_EQ(model.faceMods().trackingOptions, face_testing::trackingOptionsOf(masterFace.identityOptions()));
        EXPECT_EQ(model.emotionsMods().model.verticesCount(), face.geo().pointsCount());
        EXPECT_TRUE(model.emotionsMods().model.hasBaseOffset());
        EXPECT_EQ(model.emotionsMods().options, masterFace.expressionOptions());
        ASSERT_TRUE(model.textureBasis().has_value());
        EXPECT_EQ(model.textureBasis()->pointsCount(), face.geo().pointsCount());

        // No version of the table has expression patches.
        EXPECT_EQ(model.expressionPatchModel().argsCount(), 0u);
        EXPECT_EQ(model.expressionPatchModel().patches().verticesCount(), face.geo().pointsCount());
        EXPECT_TRUE(model.identityPatchModel().hasSolverContext());
        const std::uint64_t patchArgs = row.patchesVersion.getId() < 0 ? 0 : data.patches(row.meshNumber).argsCount();
        EXPECT_EQ(model.identityPatchModel().argsCount(), patchArgs);
    }
}

TEST_F(FaceModelLoading, IdentityPatchesComeFromTheFileOfTheVersionsPatchId)
{
    // Without the type-110 file of the high-poly mesh, versions 223 and 233 have no patches; 123 keeps the
    // type-100 ones and 234 those of its own file.
    FaceDataOptions options;
    options.faults = {{"mf_patch_mods110.dat", FileFault::Missing}};
    const auto folder = write(options);
    const std::uint64_t highPolyArgs = data.patches(112).argsCount();
    for (auto const& [number, args] : std::vector<std::pair<std::int32_t, std::uint64_t>>{
             {233, 0}, {223, 0}, {123, highPolyArgs}, {234, data.patches(113).argsCount()}, {23, 0}}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(load(number, folder).identityPatchModel().argsCount(), args);
    }

    const auto whole = write({}, "whole");
    const FaceModel model = load(233, whole);
    mw::model::Patches const& read = model.identityPatchModel().patches();
    const mw::model::Patches expected = data.patches(112).patches();
    EXPECT_EQ(read.vertexToLocal(), expected.vertexToLocal());
    EXPECT_EQ(read.version(), version(233).patchesVersion);
    // An invalid patch version names mf_patch_mods-1.dat, which no folder holds.
    EXPECT_EQ(load(23, whole).identityPatchModel().patches().patchesCount(), 1u);
}

TEST_F(FaceModelLoading, PatchDataThatCannotBeUsedLeavesTheVersionWithoutPatches)
{
    const auto folder = write();
    const std::string mid = face_testing::readFileBytes(folder.string() + "/mf_patch_mods111.dat");
    const std::string high = face_testing::readFileBytes(folder.string() + "/mf_patch_mods110.dat");
    // The patches of another mesh.
    face_testing::writeFileBytes(folder.string() + "/mf_patch_mods110.dat", mid);
    // A cipher text whose padding no longer deciphers: the byte before the last block flips the padding.
    const auto length = face_testing::unscrambledWord(high.substr(0, 4), mw::model::faceSecrets().scrambler);
    std::string garbled = high;
    garbled[4 + length - 9] = static_cast<char>(garbled[4 + length - 9] ^ 0x5a);
    face_testing::writeFileBytes(folder.string() + "/mf_patch_mods100.dat", garbled);
    ASSERT_THROW(mw::model::Patches::load(folder / "mf_patch_mods100.dat", version(123).patchesVersion,
                                          wn::utils::NoProgressCallback()),
                 std::exception);

    for (const std::int32_t number : {233, 123}) {
        SCOPED_TRACE(number);
        const FaceModel model = load(number, folder);
        EXPECT_EQ(model.identityPatchModel().argsCount(), 0u);
        EXPECT_EQ(model.identityPatchModel().patches().verticesCount(), data.face(112).geo().pointsCount());
    }
}

TEST_F(FaceModelLoading, ObjMeshIsReadWhenTheFbxMeshIsNoRegularFile)
{
    FaceDataOptions options;
    options.meshFormat = face_testing::MeshFileFormat::Obj;
    const auto folder = write(options);
    std::filesystem::create_directory(folder / "mesh112.fbx");
    const FaceModel model = load(233, folder);
    EXPECT_EQ(pointsOf(model), data.face(112).geo().geoVertices());
    EXPECT_EQ(model.uvsCount(), 1u);
    EXPECT_EQ(model.mesh().uvSetNames, std::vector<std::string>{"vovadav"});
    EXPECT_TRUE(model.defaultTextureInfo().has_value());
}

TEST_F(FaceModelLoading, MissingOptionalDataLeavesTheMeshMasksAndEmptyMarkup)
{
    FaceDataOptions options;
    options.meshFormat = face_testing::MeshFileFormat::Obj;
    options.meshWithoutTextureUvSet = 112;
    options.faults = {
        {"polygroups112.csv", FileFault::Missing},      {"landmarks112.csv", FileFault::CutShort},
        {"presetpins112.csv", FileFault::Missing},      {"uv_set_names112.csv", FileFault::Missing},
        {"mf_mods108_options.dat", FileFault::Missing}, {"mw_mods112_tracking_options.dat", FileFault::Missing}};
    const FaceModel model = load(233, write(options));
    // The OBJ file's groups.
    EXPECT_EQ(maskNames(model.masks()), (std::vector<std::string>{"Eyes", "Face", "Neck"}));
    EXPECT_EQ(model.mesh().landmarks, mw::geo::LandmarksMarkup{});
    EXPECT_EQ(model.mesh().presetPins, mw::geo::PinsMarkup{});
    EXPECT_EQ(model.mesh().uvSetNames, std::vector<std::string>{"custom 1"});
    EXPECT_FALSE(model.defaultTextureInfo().has_value());
    EXPECT_EQ(model.faceMods().options, mw::model::HModelOptions(8));
    EXPECT_EQ(model.emotionsMods().options, data.face(112).expressionOptions());
    EXPECT_EQ(model.emotionsMods().trackingOptions, mw::model::HModelOptions(4));
}

TEST_F(FaceModelLoading, MissingRequiredDataEndsTheLoadAndTheNextCallLoadsAgain)
{
    struct Case {
        std::string file;
        FileFault fault;
        std::int32_t version;
        std::string message;
    };
    const std::vector<Case> cases{
        {"mesh112.fbx", FileFault::Missing, 233, "failed to read model geometry"},
        {"mesh112.fbx", FileFault::CutShort, 233, ""},
        {"tex102.pgm", FileFault::CutShort, 233, "face texture loading failed"},
        {"mf_mods108.dat", FileFault::Missing, 233, "failed to read model file"},
        {"mw_mods112.dat", FileFault::CutShort, 233, "failed to read model file"},
        {"mw_mods112_mesh_offset.obj", FileFault::Missing, 233, "failed to read model offset file"},
        {"mf_mods108_tracking_options.dat", FileFault::CutShort, 233, "invalid model options file"},
        // Read as a model without piecewise-linear arguments, for which the options do not fit.
        {"mf_mods108_description.dat", FileFault::CutShort, 233, "model options file does not match the model"},
        {"tb_mods103.dat", FileFault::Missing, 233, "failed to read texture model file"},
        {"tb_mods101.dat", FileFault::Missing, 12, "failed to read texture model file"},
        {"mf_mods105.dat", FileFault::Missing, 13, "failed to read model file"},
        {"mesh113_upper_lip_vertices.csv", FileFault::Missing, 234, "failed to open lips file"},
        {"mesh112_lower_lip_vertices.csv", FileFault::Missing, 224, "failed to open lips file"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        SCOPED_TRACE(c.file);
        face_testing::ScopedHome emptyCaches;
        FaceDataOptions options;
        options.faults = {{c.file, c.fault}};
        const std::string name = "case" + std::to_string(i);
        const auto folder = write(options, name);
        const auto message =
            face_testing::thrownMessage<wn::exceptions::BaseException>([&] { load(c.version, folder); });
        ASSERT_TRUE(message.has_value());
        if (!c.message.empty()) {
            EXPECT_EQ(*message, c.message);
        }
        // Nothing was cached and the cache's mutex is free: with the file back the same call loads.
        write({}, name);
        EXPECT_EQ(load(c.version, folder).version().number, c.version);
    }
}

// Each file rewritten with the library's writers, one value of vertex 7 at twice the limit of a part of a
// face and the rest 0 or as written: it reads, but a face made of it may not stay finite. A version
// converted from the master refuses the master's file before converting it.
TEST_F(FaceModelLoading, DataThatCannotGiveAFiniteFaceEndsTheLoadNamingItsFile)
{
    const double tooLarge = 2.0 * mw::model::MAX_PART_COORDINATE;
    const std::size_t points = data.face(112).geo().pointsCount();
    const auto rewriteMods = [&](std::filesystem::path const& file) {
        const mw::model::FieldSize size = mw::model::MFModel::readFileSize(file, mw::model::ModsTypes::MF02);
        mw::model::ModsList mods(size.vertices, std::vector<glm::dvec3>(*size.modsPerVertex, glm::dvec3(0.0)));
        mods[7].back().y = -tooLarge;
        mw::model::exportMods(file, mods, "MF02");
    };
    struct Case {
        std::string file;
        std::int32_t version;
        std::string kind;
        std::function<void(std::filesystem::path const&)> rewrite;
    };
    const std::vector<Case> cases{
        {"mesh112.fbx", 233, "face geometry file",
         [&](std::filesystem::path const& file) {
             face_testing::FaceMeshData mesh = data.meshData(112);
             mesh.points[7].x = static_cast<float>(tooLarge);
             face_testing::writeFaceMeshFbx(file, mesh);
         }},
        {"mf_mods108.dat", 233, "model file", rewriteMods},
        {"mw_mods112.dat", 233, "model file", rewriteMods},
        {"mw_mods112_mesh_offset.obj", 233, "model offset file",
         [&](std::filesystem::path const& file) {
             std::vector<glm::dvec3> offset(points, glm::dvec3(0.0));
             offset[7].z = tooLarge;
             mw::model::MFModel(mw::model::ModsList(points, {glm::dvec3(0.0)}), offset, 0, 0).saveBaseOffset(file);
         }},
        {"tb_mods103.dat", 233, "texture model file",
         [&](std::filesystem::path const& file) {
             const mw::model::TextureModel written(file, {static_cast<std::uint32_t>(points), std::nullopt});
             std::vector<glm::dvec3> means = written.getMeanStdVec();
             means[7].x = tooLarge;
             mw::model::TextureModel(written.getMask(), means, written.getModsStdVec()).save(file);
         }},
        {"mf_mods108.dat", 234, "model file", rewriteMods},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        SCOPED_TRACE(c.file + " for version " + std::to_string(c.version));
        face_testing::ScopedHome emptyCaches;
        const auto folder = write({}, "case" + std::to_string(i));
        c.rewrite(folder / c.file);
        EXPECT_EQ(face_testing::thrownMessage<wn::exceptions::ModelLoadingException>([&] { load(c.version, folder); }),
                  c.kind + " holds values too large to stay finite: \"" + (folder / c.file).string() + "\"");
        EXPECT_TRUE(cachedFiles().empty());
    }
}

// The interpolation that carries the master's data onto another mesh overshoots data whose sign changes
// from point to point (by 8 to 13 % on the synthetic face): a master within the limit can convert past it.
TEST_F(FaceModelLoading, MasterDataThatConvertsPastTheLimitEndsTheConvertedVersionsLoad)
{
    const double value = 0.95 * mw::model::MAX_PART_COORDINATE;
    const auto randomSigns = [](std::size_t count) {
        std::mt19937 random(1);
        std::vector<double> signs;
        for (std::size_t i = 0; i < count; ++i) {
            signs.push_back(random() % 2 == 0 ? 1.0 : -1.0);
        }
        return signs;
    };
    struct Case {
        std::string file;
        std::string kind;
        std::function<void(std::filesystem::path const&)> rewrite;
    };
    const std::vector<Case> cases{
        {"mf_mods108.dat", "model file",
         [&](std::filesystem::path const& file) {
             const mw::model::FieldSize size = mw::model::MFModel::readFileSize(file, mw::model::ModsTypes::MF02);
             mw::model::ModsList mods(size.vertices, std::vector<glm::dvec3>(*size.modsPerVertex, glm::dvec3(0.0)));
             const std::vector<double> signs = randomSigns(mods.size());
             for (std::size_t v = 0; v < mods.size(); ++v) {
                 mods[v][0].y = signs[v] * value;
             }
             mw::model::exportMods(file, mods, "MF02");
         }},
        {"tb_mods103.dat", "texture model file",
         [&](std::filesystem::path const& file) {
             const mw::model::FieldSize size = mw::model::TextureModel::readFileSize(file);
             const std::vector<double> signs = randomSigns(size.vertices);
             std::vector<glm::dvec3> means;
             for (const double sign : signs) {
                 means.emplace_back(0.0, 0.0, sign * value);
             }
             mw::model::TextureModel(std::vector<bool>(size.vertices, true), means,
                                     std::vector<std::vector<glm::dvec3>>(
                                         size.vertices, std::vector<glm::dvec3>(*size.modsPerVertex, glm::dvec3(0.0))))
                 .save(file);
         }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        SCOPED_TRACE(c.file);
        face_testing::ScopedHome emptyCaches;
        const auto folder = write({}, "overshoot" + std::to_string(i));
        c.rewrite(folder / c.file);
        EXPECT_EQ(load(233, folder).version().number, 233);
        EXPECT_EQ(face_testing::thrownMessage<wn::exceptions::ModelLoadingException>([&] { load(234, folder); }),
                  c.kind + " holds values too large to stay finite: \"" + (folder / c.file).string() + "\"");
    }
}

TEST_F(FaceModelLoading, OptionsOfAnotherArgumentCountDoNotLoad)
{
    const auto folder = write();
    face_testing::writeTextFile(folder.string() + "/mw_mods112_options.dat", "MFE4 60 3 0 0 0 0 0 0 0\n");
    EXPECT_EQ(face_testing::thrownMessage<wn::exceptions::ModelLoadingException>([&] { load(233, folder); }),
              "model options file does not match the model");
}

TEST_F(FaceModelLoading, OneVersionAndFolderShareOneDataObjectLoadedOnce)
{
    const auto folder = write();
    const FaceModel first = load(233, folder);
    EXPECT_NE(&load(123, folder).mesh(), &first.mesh());

    // Loaded once: the folder's files are not read again.
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove(entry.path());
    }
    const FaceModel second = load(233, folder);
    EXPECT_EQ(&first.mesh(), &second.mesh());
    EXPECT_EQ(&first.faceMods(), &second.faceMods());

    // Another text for the folder is another key.
    write();
    const FaceModel trailing = load(233, folder.string() + "/");
    EXPECT_NE(&trailing.mesh(), &first.mesh());
    EXPECT_EQ(pointsOf(trailing), pointsOf(first));
}

// The process-wide cache knows a folder as the files on disk do: through the same spelling, a link
// re-pointed to another folder, or another folder put in the place of one, loads the folder it now names.
TEST_F(FaceModelLoading, ALinkRepointedOrAFolderReplacedLoadsTheFolderItNowNames)
{
    FaceDataOptions otherFace;
    otherFace.faceShape.seed = 7;
    const auto first = write({}, "first");
    const auto second = write(otherFace, "second");
    const std::filesystem::path link = root.path() / "link";
    std::filesystem::create_directory_symlink(first, link);
    const FaceModel fromFirst = load(233, link);
    EXPECT_EQ(largestDifference(fromFirst.faceMods().model.getMods(), load(233, first).faceMods().model.getMods()),
              0.0);

    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(second, link);
    const FaceModel fromSecond = load(233, link);
    EXPECT_NE(&fromSecond.mesh(), &fromFirst.mesh());
    EXPECT_EQ(largestDifference(fromSecond.faceMods().model.getMods(), load(233, second).faceMods().model.getMods()),
              0.0);
    EXPECT_GT(largestDifference(fromSecond.faceMods().model.getMods(), fromFirst.faceMods().model.getMods()), 1e-3);

    std::filesystem::remove_all(first);
    std::filesystem::rename(second, first);
    const FaceModel replaced = load(233, first);
    EXPECT_NE(&replaced.mesh(), &fromFirst.mesh());
    EXPECT_EQ(largestDifference(replaced.faceMods().model.getMods(), fromSecond.faceMods().model.getMods()), 0.0);
}

TEST_F(FaceModelLoading, RescalingWorksOnAPrivateCopyFromTheSharedData)
{
    const auto folder = write();
    const FaceModel shared = load(233, folder);
    FaceModel model = load(233, folder);
    const std::vector<glm::vec3> loaded = pointsOf(shared);

    model.changeScale(1.0f);
    EXPECT_EQ(&model.mesh(), &shared.mesh());

    model.changeScale(2.0f);
    EXPECT_NE(&model.mesh(), &shared.mesh());
    EXPECT_EQ(model.currentScale(), 2.0f);
    model.changeScale(3.0f);
    std::vector<glm::vec3> tripled = loaded;
    for (glm::vec3& p : tripled) {
        p *= 3.0f;
    }
    EXPECT_EQ(pointsOf(model), tripled);
    EXPECT_EQ(pointsOf(shared), loaded);

    // Both models and the identity patch model take the scale; the rest stays as loaded.
    mw::model::ModsList scaledMods = shared.faceMods().model.getMods();
    for (auto& vertex : scaledMods) {
        for (glm::dvec3& mod : vertex) {
            mod = glm::dvec3(glm::vec3(mod) * 3.0f);
        }
    }
    EXPECT_EQ(model.faceMods().model.getMods(), scaledMods);
    std::vector<glm::dvec3> scaledOffset = shared.emotionsMods().model.getBaseOffset();
    for (glm::dvec3& offset : scaledOffset) {
        offset = glm::dvec3(glm::vec3(offset) * 3.0f);
    }
    EXPECT_EQ(model.emotionsMods().model.getBaseOffset(), scaledOffset);
    EXPECT_EQ(model.identityPatchModel().scale(), 3.0);
    EXPECT_EQ(model.expressionPatchModel().scale(), 1.0);
    EXPECT_EQ(model.textureBasis()->getMeanStdVec(), shared.textureBasis()->getMeanStdVec());
    EXPECT_EQ(model.mesh().landmarks, shared.mesh().landmarks);
    EXPECT_EQ(face_testing::pointsOf(model.defaultTextureInfo()->mesh()),
              face_testing::pointsOf(shared.defaultTextureInfo()->mesh()));
    // Copies of the patch models get solver contexts of their own.
    EXPECT_TRUE(model.identityPatchModel().hasSolverContext());
    EXPECT_NE(&model.identityPatchModel(), &shared.identityPatchModel());

    model.changeScale(1.0f);
    EXPECT_EQ(&model.mesh(), &shared.mesh());
    EXPECT_EQ(model.currentScale(), 1.0f);
}

// What bounds the faces a product may build: each part's largest coordinate over unit arguments, of the
// data as loaded whatever a handle's scale.
TEST_F(FaceModelLoading, TheReachOfEachPartIsThatOfTheLoadedData)
{
    FaceModel model = load(233, write());
    const auto largestMagnitude = [](auto const& values) {
        double largest = 0.0;
        for (auto const& value : values) {
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, std::abs(double(value[c])));
            }
        }
        return largest;
    };
    // The expressions are linear: a coordinate's reach is its offset's magnitude plus its mods'.
    const mw::model::ModsList mods = model.emotionsMods().model.getMods();
    const std::vector<glm::dvec3> offset = model.emotionsMods().model.getBaseOffset();
    ASSERT_EQ(offset.size(), mods.size());
    ASSERT_EQ(model.emotionsMods().model.piecewiseLinearArgsCount(), 0u);
    double expressions = 0.0;
    for (std::size_t v = 0; v < mods.size(); ++v) {
        for (int c = 0; c < 3; ++c) {
            double total = std::abs(double(float(offset[v][c])));
            for (glm::dvec3 const& mod : mods[v]) {
                total += std::abs(double(float(mod[c])));
            }
            expressions = std::max(expressions, total);
        }
    }
    const mw::FaceReaches expected{largestMagnitude(pointsOf(model)), model.faceMods().model.reach(), expressions,
                                   model.identityPatchModel().patches().reach(),
                                   model.expressionPatchModel().patches().reach()};
    const auto expectReaches = [&](mw::FaceReaches const& reaches) {
        EXPECT_EQ(reaches.mesh, expected.mesh);
        EXPECT_EQ(reaches.identity, expected.identity);
        EXPECT_NEAR(reaches.expressions, expected.expressions, 1e-12 * expected.expressions);
        EXPECT_EQ(reaches.identityPatches, expected.identityPatches);
        EXPECT_EQ(reaches.expressionPatches, expected.expressionPatches);
    };
    expectReaches(model.reaches());
    EXPECT_GT(expected.mesh, 1.0);
    EXPECT_GT(expected.identityPatches, 0.0);
    model.changeScale(4.0f);
    EXPECT_EQ(largestMagnitude(pointsOf(model)), 4.0 * expected.mesh);
    expectReaches(model.reaches());
}

TEST_F(FaceModelLoading, AScaleThatIsNotANumberMakesANewCopyEveryTime)
{
    FaceModel model = load(233, write());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    model.changeScale(nan);
    const auto* first = &model.mesh();
    model.changeScale(nan);
    EXPECT_NE(&model.mesh(), first);
    for (glm::vec3 const& p : pointsOf(model)) {
        ASSERT_TRUE(std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z));
    }
}

TEST_F(FaceModelLoading, SelectingAUvSetCopiesItOverTheFirstMeshAndSurvivesRescaling)
{
    const auto folder = write();
    const FaceModel shared = load(233, folder);
    FaceModel model = load(233, folder);
    model.selectUv(0);
    EXPECT_EQ(&model.mesh(), &shared.mesh());

    model.selectUv(1);
    EXPECT_NE(&model.mesh(), &shared.mesh());
    EXPECT_EQ(model.currentSelectedUv(), 1u);
    EXPECT_EQ(firstMeshUvs(model), shared.mesh().uvSets[0]);
    EXPECT_EQ(firstMeshUvs(shared), data.meshData(112).uvLayers[0]);

    model.changeScale(2.0f);
    EXPECT_EQ(firstMeshUvs(model), shared.mesh().uvSets[0]);
    EXPECT_EQ(pointsOf(model)[7], 2.0f * pointsOf(shared)[7]);
    // Back at scale 1 with UV set 1 the copy stays.
    model.changeScale(1.0f);
    EXPECT_NE(&model.mesh(), &shared.mesh());
    EXPECT_EQ(firstMeshUvs(model), shared.mesh().uvSets[0]);

    model.selectUv(0);
    EXPECT_EQ(firstMeshUvs(model), firstMeshUvs(shared));
    EXPECT_THROW(model.selectUv(2), std::invalid_argument);
    EXPECT_EQ(model.currentSelectedUv(), 0u);
}

TEST_F(FaceModelLoading, AMidPolyVersionIsConvertedOnceAndThenReadFromTheCachesFolder)
{
    const auto folder = write();
    const FaceModel master = load(233, folder);
    ASSERT_TRUE(cachedFiles().empty());
    const FaceModel converted = load(234, folder);
    EXPECT_EQ(cachedFiles(),
              (std::set<std::string>{"mf_mods108_mid poly.dat", "mw_mods112_mid poly.dat",
                                     "mw_mods112_mesh_offset_mid poly.obj", "tb_mods103_mid poly.dat"}));

    // The master's data carried onto mesh 113, the lips of both meshes kept apart.
    auto const& lips112 = data.lips(112);
    auto const& lips113 = data.lips(113);
    const auto convert = [&](mw::model::ModsList const& mods, std::vector<glm::dvec3> const& offset,
                             std::vector<bool> const& mask) {
        return mw::model::computeMods(master.geo(), pointGroup(lips112.upper), pointGroup(lips112.lower),
                                      converted.geo(), pointGroup(lips113.upper), pointGroup(lips113.lower), mods,
                                      offset, mask, wn::utils::NoProgressCallback());
    };
    const auto identity = convert(master.faceMods().model.getMods(), {}, {});
    const auto expressions =
        convert(master.emotionsMods().model.getMods(), master.emotionsMods().model.getBaseOffset(), {});
    mw::model::TextureModel const& basis = *master.textureBasis();
    const auto texture = convert(basis.getModsStdVec(), basis.getMeanStdVec(), basis.getMask());

    const auto checkConverted = [&](FaceModel const& model) {
        EXPECT_LE(largestDifference(model.faceMods().model.getMods(), identity.mods), 1e-4);
        EXPECT_FALSE(model.faceMods().model.hasBaseOffset());
        EXPECT_EQ(model.faceMods().model.piecewiseLinearArgsCount(), 2u);
        EXPECT_EQ(model.faceMods().model.modsByPiecewiseLinearArg(), 3u);
        EXPECT_LE(largestDifference(model.emotionsMods().model.getMods(), expressions.mods), 1e-4);
        EXPECT_LE(largestDifference(model.emotionsMods().model.getBaseOffset(), expressions.baseOffset), 1e-4);
        EXPECT_LE(largestDifference(model.textureBasis()->getModsStdVec(), texture.mods), 1e-4);
        EXPECT_LE(largestDifference(model.textureBasis()->getMeanStdVec(), texture.baseOffset), 1e-4);
        EXPECT_EQ(model.textureBasis()->getMask(), texture.mask);
    };
    checkConverted(converted);
    // The synthetic faces agree: the converted identity is close to the mesh's own face.
    EXPECT_LE(largestDifference(converted.faceMods().model.getMods(), data.face(113).identityModel().getMods()), 0.05);

    // A later load (another process) reads every converted model from the caches folder: there put in
    // the place of this folder's, the conversions of another face come back.
    const FaceModel cached = loadAnew(234, folder);
    checkConverted(cached);
    EXPECT_EQ(cached.faceMods().options, converted.faceMods().options);
    FaceDataOptions otherFace;
    otherFace.faceShape.seed = 7;
    const FaceModel otherConversions = [&] {
        const face_testing::LoadedAlone other(234, write(otherFace, "other face"));
        for (auto const& [name, file] : face_testing::convertedFiles(other.home().cachesFolder())) {
            std::filesystem::copy_file(file, cachedFile(name), std::filesystem::copy_options::overwrite_existing);
        }
        return other.model();
    }();
    const FaceModel planted = loadAnew(234, folder);
    EXPECT_LE(largestConversionDifference(planted, otherConversions), 1e-4);
    EXPECT_GT(largestConversionDifference(planted, converted), 1e-3);
}

TEST_F(FaceModelLoading, ACachedFileThatCannotBeReadIsConvertedAndWrittenAgain)
{
    const auto folder = write();
    const FaceModel converted = load(234, folder);
    const std::filesystem::path cachedIdentity = cachedFile("mf_mods108_mid poly.dat");
    const std::filesystem::path cachedBasis = cachedFile("tb_mods103_mid poly.dat");
    const std::string whole = face_testing::readFileBytes(cachedIdentity);
    face_testing::writeFileBytes(cachedIdentity, whole.substr(0, whole.size() / 2));
    face_testing::writeFileBytes(cachedBasis, "not a texture basis");

    const FaceModel again = loadAnew(234, folder);
    EXPECT_LE(largestDifference(again.faceMods().model.getMods(), converted.faceMods().model.getMods()), 1e-4);
    EXPECT_LE(largestDifference(again.textureBasis()->getModsStdVec(), converted.textureBasis()->getModsStdVec()),
              1e-4);
    EXPECT_EQ(face_testing::readFileBytes(cachedIdentity), whole);
    EXPECT_NO_THROW(mw::model::TextureModel(
        cachedBasis, {static_cast<std::uint32_t>(data.face(113).geo().pointsCount()), std::nullopt}));

    // Cached data of another mesh counts as damaged too.
    face_testing::writeFileBytes(cachedIdentity, face_testing::readFileBytes(folder.string() + "/mf_mods108.dat"));
    EXPECT_EQ(loadAnew(234, folder).faceMods().model.verticesCount(), data.face(113).geo().pointsCount());
}

// Converted data is named after the contents of its sources: data converted from another folder's is
// never read, whether its masters differ in size (other argument counts) or the masters are the same and
// the meshes they are converted onto are not.
TEST_F(FaceModelLoading, ConvertedDataOfOtherSourcesIsNeverRead)
{
    const auto first = write();
    const FaceModel fromFirst = load(234, first);

    // A copy of the first folder whose mesh 113 has its lips the other way round: the same masters,
    // converted onto that mesh otherwise.
    const std::filesystem::path second = root.path() / "lips swapped";
    std::filesystem::copy(first, second, std::filesystem::copy_options::recursive);
    std::filesystem::rename(second / "mesh113_upper_lip_vertices.csv", second / "upper");
    std::filesystem::rename(second / "mesh113_lower_lip_vertices.csv", second / "mesh113_upper_lip_vertices.csv");
    std::filesystem::rename(second / "upper", second / "mesh113_lower_lip_vertices.csv");
    const FaceModel fromSecond = load(234, second);
    const FaceModel alone = convertedAlone(234, second);
    EXPECT_NE(fromSecond.faceMods().model.getMods(), fromFirst.faceMods().model.getMods());
    EXPECT_EQ(fromSecond.faceMods().model.getMods(), alone.faceMods().model.getMods());
    EXPECT_EQ(fromSecond.emotionsMods().model.getMods(), alone.emotionsMods().model.getMods());
    EXPECT_EQ(fromSecond.emotionsMods().model.getBaseOffset(), alone.emotionsMods().model.getBaseOffset());
    EXPECT_EQ(fromSecond.textureBasis()->getModsStdVec(), alone.textureBasis()->getModsStdVec());

    FaceDataOptions otherSizes;
    otherSizes.faceShape.identityLinearArgs = 7;
    otherSizes.faceShape.expressionArgs = 5;
    otherSizes.textureBasisMods = 3;
    const FaceModel fromOtherSizes = load(234, write(otherSizes, "other sizes"));
    EXPECT_EQ(fromFirst.faceMods().model.argsCount(), 6u + 2u);
    EXPECT_EQ(fromOtherSizes.faceMods().model.argsCount(), 7u + 2u);
    EXPECT_EQ(fromOtherSizes.emotionsMods().model.argsCount(), 5u);
    EXPECT_EQ(fromOtherSizes.textureBasis()->modsCount(), 3u);
}

// A source changed with its size and modification time kept (a digit changed and the time set back, or a
// master of the same size copied over it keeping its time, as "cp -p" and "tar x" do) is converted again
// by the next process: the contents of the sources, not their status, name the conversion.
TEST_F(FaceModelLoading, ASourceChangedWithItsSizeAndTimeKeptIsConvertedAgain)
{
    FaceDataOptions firstFace;
    firstFace.faceShape.seed = 1;
    FaceDataOptions otherFace;
    otherFace.faceShape.seed = 3;
    const std::filesystem::path other = write(otherFace, "other face");
    struct Case {
        char const* name;
        char const* file;
        std::function<void(std::string&)> edit;
    };
    const Case cases[] = {
        {"a digit of the expression master's offset", "mw_mods112_mesh_offset.obj",
         [](std::string& bytes) { bytes[bytes.find("v 0 0.0") + 6] = '1'; }},
        {"a lip vertex of the converted mesh", "mesh113_upper_lip_vertices.csv",
         [](std::string& bytes) { bytes[bytes.find_first_of("0123456789")] ^= 1; }},
        {"another face's expression master of the same size", "mw_mods112.dat",
         [&](std::string& bytes) { bytes = face_testing::readFileBytes(other / "mw_mods112.dat"); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = write(firstFace, c.name);
        const FaceModel before = load(234, folder);
        editKeepingSizeAndTime(folder / c.file, c.edit);
        renewFolder(folder);
        const FaceModel after = load(234, folder);
        const FaceModel alone = convertedAlone(234, folder);
        EXPECT_GT(largestConversionDifference(before, alone), 1e-3);
        // What was not changed is read back at the stored files' accuracy.
        EXPECT_LE(largestConversionDifference(after, alone), 1e-4);
    }
}

// Without a usable caches folder (the home is a file) converted data lives in memory only.
TEST_F(FaceModelLoading, WithoutACachesFolderConvertedDataIsUsedWithoutBeingKept)
{
    const auto folder = write();
    const FaceModel kept = load(234, folder);
    const std::filesystem::path homeFile = root.path() / "home file";
    face_testing::writeFileBytes(homeFile, "not a folder");
    const face_testing::ScopedEnvironmentVariable fileHome("HOME", homeFile.string());
    const FaceModel converted = loadAnew(234, folder);
    EXPECT_EQ(converted.faceMods().model.getMods(), kept.faceMods().model.getMods());
    EXPECT_EQ(converted.emotionsMods().model.getBaseOffset(), kept.emotionsMods().model.getBaseOffset());
    EXPECT_EQ(converted.textureBasis()->getMask(), kept.textureBasis()->getMask());
}

// A conversion replaces the files of the older conversions of its data, made from other contents or named
// before names carried a key, and the lock files earlier versions wrote and read them under, so the
// caches folder keeps one file per data file and version and nothing else, however often the data changes.
TEST_F(FaceModelLoading, AConversionReplacesTheOlderConversionsOfItsDataAndLeavesNothingElse)
{
    const auto expectOnlyTheConversionsOf = [&](std::filesystem::path const& folder) {
        std::set<std::string> expected;
        for (auto const& [name, keyed] : face_testing::convertedFileNames(234, folder)) {
            expected.insert(keyed);
        }
        std::set<std::string> kept;
        for (auto const& entry : std::filesystem::directory_iterator(home.cachesFolder())) {
            kept.insert(entry.path().filename().string());
        }
        EXPECT_EQ(kept, expected);
        EXPECT_EQ(cachedFiles(), (std::set<std::string>{"mf_mods108_mid poly.dat", "mw_mods112_mid poly.dat",
                                                        "mw_mods112_mesh_offset_mid poly.obj",
                                                        "tb_mods103_mid poly.dat"}));
    };
    const auto first = write({}, "first");
    load(234, first);
    expectOnlyTheConversionsOf(first);

    const std::string olderKey = "0123456789ABCDEF0123456789ABCDEF";
    for (std::string const& name : std::vector<std::string>{
             "mf_mods108_mid poly.dat", "mf_mods108_mid poly.dat.lock", "mf_mods108_mid poly_" + olderKey + ".dat.lock",
          "mw_mods112_mesh_offset_mid poly_" + olderKey + ".obj", "tb_mods103_mid poly_" + olderKey + ".dat",
          "tb_mods103_mid poly_" + olderKey + ".dat.lock"}) {
        face_testing::writeFileBytes(home.cachesFolder() / name, "converted or locked by an earlier version");
    }
    for (const int seed : {7, 8, 9}) {
        FaceDataOptions otherFace;
        otherFace.faceShape.seed = seed;
        const auto folder = write(otherFace, "seed " + std::to_string(seed));
        load(234, folder);
        SCOPED_TRACE(seed);
        expectOnlyTheConversionsOf(folder);
    }
}

TEST_F(FaceModelLoading, ConvertedDataThatCannotBeWrittenIsStillUsed)
{
    const auto folder = write();
    const auto names = face_testing::convertedFileNames(234, folder);
    const std::filesystem::path identity = home.cachesFolder() / names.at("mf_mods108_mid poly.dat");
    std::filesystem::create_directories(identity);
    std::filesystem::create_directories(home.cachesFolder() / names.at("mw_mods112_mesh_offset_mid poly.obj"));
    const FaceModel converted = load(234, folder);
    EXPECT_EQ(largestConversionDifference(converted, convertedAlone(234, folder)), 0.0);
    EXPECT_TRUE(std::filesystem::is_directory(identity));
}

TEST_F(FaceModelLoading, ProgressFollowsTheLoadOrder)
{
    // Identity 0 … 0.2, identity patches … 0.4, expression patches … 0.6, expressions … 0.8, texture basis
    // … 1; each step reports its end. Of a master version only the patch file reports inside its step.
    const auto folder = write();
    const auto recorded = [&](std::int32_t number, std::filesystem::path const& from) {
        face_testing::RecordingProgress progress;
        FaceModel::instance(version(number), progress, from);
        return progress.values();
    };
    const std::vector<double> master = recorded(233, folder);
    const std::vector<double> expected{0.2, 0.24, 0.28, 0.32, 0.36, 0.4, 0.4, 0.6, 0.8, 1.0};
    ASSERT_EQ(master.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(master[i], expected[i], 1e-12) << i;
    }

    // A conversion reports onto its step and ends where the step ends: identity, expressions and texture
    // basis.
    const auto count = [](std::vector<double> const& values, double value) {
        return std::count_if(values.begin(), values.end(), [&](double v) { return std::abs(v - value) < 1e-12; });
    };
    const std::vector<double> converted = recorded(234, folder);
    EXPECT_TRUE(std::is_sorted(converted.begin(), converted.end()));
    EXPECT_GE(converted.front(), 0.0);
    EXPECT_EQ(count(converted, 0.2), 2);
    EXPECT_EQ(count(converted, 0.6), 1);
    EXPECT_EQ(count(converted, 0.8), 2);
    EXPECT_EQ(count(converted, 1.0), 2);
    EXPECT_EQ(count(converted, 0.32), 1);
    // Read from the caches folder nothing is converted.
    const std::vector<double> cached = recorded(234, face_testing::copyOfFolder(folder, root.path() / "copies"));
    EXPECT_EQ(count(cached, 0.2), 1);
    EXPECT_EQ(count(cached, 1.0), 1);
}

TEST_F(FaceModelLoading, ALoadHoldsOffEveryOtherLoadUntilItEnds)
{
    const auto folder = write();
    // The first load starts the second from inside its own progress report and gives it time to get in.
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<std::string> events;
    class Reporter : public wn::utils::ProgressCallback {
    public:
        Reporter(std::function<void(double)> report) : report(std::move(report)) {}
        bool setProgressAndCheckAbort(double progress) const override
        {
            report(progress);
            return false;
        }

    private:
        std::function<void(double)> report;
    };
    const Reporter second([&](double) {
        std::lock_guard lock(mutex);
        events.push_back("second");
        reported.notify_all();
    });
    std::thread other;
    const Reporter first([&](double) {
        std::unique_lock lock(mutex);
        events.push_back("first");
        if (!other.joinable()) {
            other = std::thread([&] { FaceModel::instance(version(23), second, folder); });
            reported.wait_for(lock, std::chrono::milliseconds(200), [&] { return events.back() == "second"; });
        }
    });
    FaceModel::instance(version(233), first, folder);
    other.join();
    ASSERT_GT(events.size(), 2u);
    const auto firstSecond = std::find(events.begin(), events.end(), "second");
    EXPECT_TRUE(std::all_of(events.begin(), firstSecond, [](auto const& e) { return e == "first"; }));
    EXPECT_TRUE(std::all_of(firstSecond, events.end(), [](auto const& e) { return e == "second"; }));
    EXPECT_NE(firstSecond, events.end());
}

TEST_F(FaceModelLoading, MidPolyMeshComesWithItsMasksOnly)
{
    const auto folder = write();
    const mw::geo::HModelGeo mesh = mw::loadMidpolyMeshWithMasksOnly(folder);
    EXPECT_EQ(mesh.geo.geoVertices(), data.face(113).geo().geoVertices());
    EXPECT_EQ(maskNames(mesh.masks), (std::vector<std::string>{"Eyes", "Face", "Neck"}));
    EXPECT_TRUE(mesh.uvSetNames.empty());
    EXPECT_EQ(mesh.landmarks, mw::geo::LandmarksMarkup{});
    EXPECT_EQ(mesh.presetPins, mw::geo::PinsMarkup{});

    std::filesystem::remove(folder / "mesh113.fbx");
    EXPECT_THROW(mw::loadMidpolyMeshWithMasksOnly(folder), wn::exceptions::ModelLoadingException);
}

TEST_F(FaceModelLoading, TheDefaultFolderIsTheFaceDataOfTheDataPath)
{
    const auto folder = write({}, "library data");
    const face_testing::ScopedEnvironmentVariable dataPath("CORVANE_DATA_PATH",
                                                           (root.path() / "library data").string());
    EXPECT_EQ(mw::defaultModifiersPath(), folder);
    EXPECT_EQ(pointsOf(load(234, mw::defaultModifiersPath())), data.face(113).geo().geoVertices());
    EXPECT_EQ(mw::loadMidpolyMeshWithMasksOnly(mw::defaultModifiersPath()).geo.geoVertices(),
              data.face(113).geo().geoVertices());
}

TEST(FaceModelLipFiles, ReadUnsignedNumbersUpToTheFirstTextThatIsNone)
{
    face_testing::TempFolder folder;
    const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> cases{
        {"1 2 3", {1, 2, 3}},
        {"4\n5\r\n\t6  \n", {4, 5, 6}},
        {"7 8 x 9", {7, 8}},
        {"10 -1 11", {10}},
        {"12 +13", {12}},
        {"14 4294967296 15", {14}},
        {"16abc 17", {}},
        {"4294967295", {4294967295u}},
        {"", {}},
    };
    for (auto const& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto path = face_testing::writeTextFile(folder.path() / "lips.csv", text);
        EXPECT_EQ(mw::detail::readLipIdxs(path), expected);
    }
    for (auto const& path : {folder.path() / "absent.csv", folder.path()}) {
        EXPECT_EQ(face_testing::thrownMessage<wn::exceptions::BaseException>(
                      [&] { mw::detail::readLipIdxs(path); }),
                  "failed to open lips file");
    }
}

} // namespace
