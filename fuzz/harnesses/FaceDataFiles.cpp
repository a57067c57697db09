// The files of a face-data folder read beside the face mesh and the model files, and the converted data
// the loading keeps in the caches folder. The first byte picks the file (polygroups, UV-set names, model
// description, texture region image, cached base offset, cached converted mods or texture basis), the
// rest is the file. The readers get a small face mesh of 3 × 3 quads with two UV sets and model files of
// its size, as the loading gives them; whatever reads is of that mesh's size and stays within the limit of a
// part of a face over its arguments' range.
#include "FaceModelChecks.h"
#include "FuzzSupport.h"

#include "face_testing/DataFiles.h"
#include "face_testing/FaceMesh.h"
#include "face_testing/FaceMeshFbx.h"
#include "mw/FaceTexture.h"
#include "mw/geo/HModelGeo.h"
#include "mw/geo/MeshFiles.h"
#include "mw/geo/MeshMask.h"
#include "mw/model/MFModel.h"
#include "mw/model/ModelFile.h"
#include "mw/model/ModsCompression.h"
#include "mw/model/TextureModel.h"
#include "wn/Exceptions.h"

#include <cryptopp/cryptlib.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace {

constexpr std::uint32_t MODS_PER_POINT = 4;
constexpr std::int32_t TEXTURE_NUMBER = 7;
// Region maps up to this many texels are painted too (the smoothing is costly on large ones).
constexpr int PAINTED_TEXELS = 1 << 12;

std::filesystem::path fileOf(std::string_view bytes, const std::string& name)
{
    return std::filesystem::path(fuzz::writeTempFile(bytes, name).native());
}

// The face mesh and model files of its size, made once in the process's folder.
struct Folder {
    std::filesystem::path path = std::filesystem::path(fuzz::processFolder().native()) / "face_data";
    mw::geo::HModelGeo mesh;
    std::filesystem::path mods = path / "mf_mods1.dat";
    std::filesystem::path textureBasis = path / "tb_mods1.dat";

    Folder()
    {
        std::filesystem::create_directories(path);
        face_testing::FaceMeshData grid = face_testing::gridFaceMesh(3, 3);
        std::vector<glm::vec2> turned;
        for (const glm::vec2& uv : grid.uvLayers[0]) {
            turned.emplace_back(uv.y, uv.x);
        }
        grid.uvLayers.push_back(turned);
        face_testing::writeFaceMeshFbx(path / "mesh1.fbx", grid);
        mesh = mw::geo::readFbx(path / "mesh1.fbx");
        const std::size_t points = mesh.geo.pointsCount();
        mw::model::exportMods(mods, face_testing::randomMods(points, MODS_PER_POINT, 1), "MF02");
        const mw::model::ModsList basis = face_testing::randomMods(points, MODS_PER_POINT, 2);
        std::vector<glm::dvec3> means;
        for (const auto& pointMods : face_testing::randomMods(points, 1, 3)) {
            means.push_back(pointMods[0]);
        }
        mw::model::TextureModel(std::vector<bool>(points, true), means, basis).save(textureBasis);
    }

    std::uint32_t points() const { return static_cast<std::uint32_t>(mesh.geo.pointsCount()); }
};

const Folder& folder()
{
    static const Folder made;
    return made;
}

void checkModel(const mw::model::MFModel& model)
{
    fuzz::checkFaceModel(model, folder().points());
}

void readPolygroups(std::string_view bytes)
{
    const std::size_t faces = folder().mesh.geo.facesCount();
    for (const mw::geo::MeshMask& mask : mw::geo::readPolygroups(fileOf(bytes, "polygroups1.csv"), faces)) {
        FUZZ_CHECK(mask.faceFlags.size() == faces);
    }
}

void readUvSetNames(std::string_view bytes)
{
    const mw::geo::HModelGeo& mesh = folder().mesh;
    FUZZ_CHECK(mw::geo::readUvSetNames(fileOf(bytes, "uv_set_names1.csv"), mesh).size() == mesh.uvSets.size() + 1);
}

void readDescription(std::string_view bytes)
{
    const mw::model::MFModel model(folder().mods, {}, fileOf(bytes, "mf_mods1_description.dat"),
                                   mw::model::ModsTypes::MF02, {folder().points(), std::nullopt});
    FUZZ_CHECK(model.argsCount() <= MODS_PER_POINT);
    checkModel(model);
}

void readTextureRegions(std::string_view bytes, std::uint8_t selector)
{
    fuzz::writeTempFile(bytes, "face_data/tex" + std::to_string(TEXTURE_NUMBER) + ".pgm");
    const mw::FaceTexture texture(folder().path, TEXTURE_NUMBER, folder().mesh, (selector >> 4) & 1);
    const cv::Mat_<uchar>& regions = texture.regions();
    FUZZ_CHECK(!regions.empty());
    if (regions.total() <= PAINTED_TEXELS) {
        const cv::Mat painted = texture.generateFloatRGB(mw::FaceTexture::DEFAULT_COLORS);
        FUZZ_CHECK(painted.rows == regions.rows && painted.cols == regions.cols);
    }
}

// As the loading reads converted data: of the mesh's points and the master's mods.
void readCachedOffset(std::string_view bytes)
{
    checkModel(mw::model::MFModel(folder().mods, fileOf(bytes, "mf_mods1_mesh_offset_lod.obj"), {},
                                  mw::model::ModsTypes::MF02, {folder().points(), MODS_PER_POINT}));
}

void readCachedData(std::string_view bytes, std::uint8_t selector)
{
    const mw::model::FieldSize converted{folder().points(), MODS_PER_POINT};
    if (selector & 16) {
        fuzz::checkTextureBasis(mw::model::TextureModel(fileOf(bytes, "tb_mods1_lod.dat"), converted),
                                folder().points(), MODS_PER_POINT);
        return;
    }
    checkModel(mw::model::MFModel(fileOf(bytes, "mf_mods1_lod.dat"), {}, {}, mw::model::ModsTypes::MF02, converted));
}

void read(std::uint8_t selector, std::string_view bytes)
{
    switch (selector % 6) {
    case 0:
        readPolygroups(bytes);
        break;
    case 1:
        readUvSetNames(bytes);
        break;
    case 2:
        readDescription(bytes);
        break;
    case 3:
        readTextureRegions(bytes, selector);
        break;
    case 4:
        readCachedOffset(bytes);
        break;
    default:
        readCachedData(bytes, selector);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    try {
        read(data[0], fuzz::textOf(data + 1, size - 1));
    } catch (const wn::exceptions::BaseException&) {
    } catch (const CryptoPP::Exception&) {
        // damaged enciphered data, which the cipher library reports itself
    }
    return 0;
}
