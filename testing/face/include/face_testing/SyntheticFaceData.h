// The face data of tests and benchmarks, which cannot be shipped: a synthetic face for every mesh of the
// face-model version table, everything defined on it, and the face-data folder of all fifteen versions
// written from it with the system's own writers. The meshes of one group of versions are the same face at
// different resolutions, so converted data can be compared with the face of the target mesh.
#pragma once

#include "face_testing/FaceMesh.h"
#include "face_testing/SyntheticFace.h"
#include "face_testing/SyntheticFacePatches.h"
#include "mw/geo/Markup.h"
#include "mw/geo/MeshMask.h"
#include "mw/model/HModelOptions.h"
#include "mw/model/TextureModel.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace face_testing {

enum class MeshFileFormat { Fbx, Obj };

// What a test does to one written file.
enum class FileFault {
    Missing,
    CutShort, // the first half of its bytes, as a killed writer leaves it
};

struct FaceMeshGrid {
    std::uint32_t columns = 0; // cells
    std::uint32_t rows = 0;
};

struct FaceDataOptions {
    // Argument counts and seed of the faces (their columns and rows come from meshGrids). Each group of
    // meshes (107, 110, 111 and 112, 113, 114) is one face; the second uses the seed plus one.
    SyntheticFaceShape faceShape = defaultShape();
    // Cells per mesh number: 1 015 points for mesh 112, 285 for 113, 80 for 114, 775, 208 and 63 for 107,
    // 110 and 111.
    std::map<std::int32_t, FaceMeshGrid> meshGrids = {{107, {24, 30}}, {110, {12, 15}}, {111, {6, 8}},
                                                      {112, {28, 34}}, {113, {14, 18}}, {114, {7, 9}}};
    std::size_t textureBasisMods = 4;
    // FBX meshes carry a second UV set, named "vovadav"; an OBJ mesh has one UV set, named "vovadav".
    MeshFileFormat meshFormat = MeshFileFormat::Fbx;
    // A mesh whose UV-set names name no set "vovadav": its versions have no face texture.
    std::optional<std::int32_t> meshWithoutTextureUvSet;
    bool withNnModels = false; // "nn" beside "face_data" with the two model files
    // "mw_patch_mods<id>.dat" beside every identity patch file, holding the same patches: the expression
    // patches of a version record that says it has them (no row of the table does).
    bool withExpressionPatches = false;
    std::map<std::string, FileFault> faults; // by file name in "face_data"

    static SyntheticFaceShape defaultShape();
};

struct LipLists {
    std::vector<std::uint32_t> upper;
    std::vector<std::uint32_t> lower;
};

// The tracking options the folder holds beside a model's options: the same with a regularisation divisor
// of 30.
mw::model::HModelOptions trackingOptionsOf(mw::model::HModelOptions const& options);

class SyntheticFaceData {
public:
    // The mesh numbers of the version table, in ascending order.
    static std::vector<std::int32_t> meshNumbers();

    explicit SyntheticFaceData(FaceDataOptions options = {});
    ~SyntheticFaceData();
    SyntheticFaceData(SyntheticFaceData const&) = delete;
    SyntheticFaceData& operator=(SyntheticFaceData const&) = delete;

    FaceDataOptions const& options() const { return options_; }

    // The face of a mesh number: geometry, identity and expression models with their options, and known
    // arguments.
    SyntheticFace const& face(std::int32_t meshNumber) const;
    // The mesh as its file holds it: triangles, a normal and UV layers per corner, a group per polygon.
    FaceMeshData const& meshData(std::int32_t meshNumber) const;
    // The polygroups: "Eyes", "Face" and "Neck" (the lowest part of the face), every face in one group.
    mw::geo::PolygroupTable const& polygroups(std::int32_t meshNumber) const;
    mw::geo::LandmarksMarkup const& landmarks(std::int32_t meshNumber) const; // 68 landmarks
    mw::geo::PinsMarkup const& presetPins(std::int32_t meshNumber) const; // 28 pins
    // A row of points above the mouth and the row below it.
    LipLists const& lips(std::int32_t meshNumber) const;
    // The identity patches of meshes 112, 113 and 114: overlapping grid patches of the face.
    SyntheticFacePatches const& patches(std::int32_t meshNumber) const;
    // The texture basis of a texture-basis number of the table, on the mesh of its group's master.
    mw::model::TextureModel const& textureBasis(std::int32_t number) const;
    // The region map of a texture number as the face texture reads it (row 0 is the file's last row).
    cv::Mat_<uchar> const& regionMap(std::int32_t textureNumber) const;

    // Writes root/"face_data" (and root/"nn" when asked), then applies the faults; returns the
    // "face_data" folder. A fault naming a file that was not written is std::invalid_argument.
    std::filesystem::path write(std::filesystem::path const& root) const;

private:
    struct Mesh;

    Mesh const& mesh(std::int32_t meshNumber) const;

    FaceDataOptions options_;
    std::map<std::int32_t, std::unique_ptr<Mesh>> meshes_;
    std::map<std::int32_t, mw::model::TextureModel> textureBases_;
    std::map<std::int32_t, cv::Mat_<uchar>> regionMaps_;
};

} // namespace face_testing
