// Writes the valid seed inputs of the harnesses with the system's own writers, each prefixed with the
// selector byte its harness reads first, as fuzz/corpus/<harness>/generated-*:
//     fuzz_seed_writer <fuzz/corpus>
// Hand-made edge cases sit beside them under other names.
#include "FaceHost.h"
#include "HostScene.h"

#include "fbx/Binary.h"
#include "wn/detail/MultiviewSolidWatchDefaultStorage.h"
#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/geo/Geo.h"
#include "wn/precalc/detail/Saver.h"
#include "wn/utils/GeoFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeSeed(const fs::path& corpus, const std::string& harness, const std::string& name, std::string bytes,
               std::optional<std::uint8_t> selector = std::nullopt)
{
    // The harnesses try inputs up to 32 KiB at least; larger seeds would only be cut.
    if (bytes.size() > 32 * 1024)
        return;
    fs::create_directories(corpus / harness);
    std::ofstream out(corpus / harness / ("generated-" + name), std::ios::binary);
    if (selector)
        out.put(static_cast<char>(*selector));
    out << bytes;
}

std::string take(wn_string* text)
{
    std::string result = wn_string_c_str(text);
    wn_string_delete(text);
    return result;
}

// The reader selector of fuzz/harnesses/FaceModelFiles.cpp for a file of the face-data folder.
std::optional<std::uint8_t> faceReaderOf(const std::string& name)
{
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    auto ends = [&](const char* end) { return name.ends_with(end); };
    if (ends(".lock"))
        return std::nullopt;
    if (has("lip_vertices"))
        return 8;
    if (has("patch_mods"))
        return 7;
    if (has("tb_mods"))
        return 6;
    if (has("_options"))
        return 4;
    if ((has("mf_mods") || has("mw_mods")) && ends(".dat") && !has("_description"))
        return 5;
    if (has("presetpins"))
        return 3;
    if (has("landmarks"))
        return 2;
    if (name.starts_with("mesh") && ends(".fbx"))
        return 1;
    if (name.starts_with("mesh") && ends(".obj"))
        return 0;
    return std::nullopt;
}

void writeFaceSeeds(const fs::path& corpus)
{
    const std::string folder = capi_test::faceData().folder;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (const auto reader = faceReaderOf(name))
            writeSeed(corpus, "face_model_files", name, bytesOf(entry.path()), *reader);
    }
}

void writeGeoSeeds(const fs::path& corpus, const fs::path& work)
{
    const wn_Geo* cube = wn_geo_createCubeGeo(1, 1, 1, 1, 1, 1);
    const fs::path fbx = work / "cube.fbx";
    const fs::path obj = work / "cube.obj";
    wn_utils_writeGeoAsFbx(cube, fbx.c_str());
    wn_utils_writeGeoAsObj(cube, obj.c_str());
    wn_Geo_delete(const_cast<wn_Geo*>(cube));
    writeSeed(corpus, "fbx_binary", "cube.fbx", bytesOf(fbx));
    writeSeed(corpus, "geo_import", "cube.obj", bytesOf(obj), 0);
    writeSeed(corpus, "geo_import", "cube.fbx", bytesOf(fbx), 1);
}

void writeAnalysisSeeds(const fs::path& corpus, const fs::path& work)
{
    const fs::path path = work / "analysis.zip";
    {
        wn::precalc::detail::Saver saver(boost::filesystem::path(path.native()));
        saver.saveHeader({64, 48, 0, 1});
        const wn::math::FeatureInfoList features{{1, 10.5f, 20.25f, 0.5f}, {4, 30.0f, 8.0f, 0.25f}};
        for (const double frame : {0.0, 1.0}) {
            saver.save(frame, features, true);
            saver.save(frame, features, false);
        }
        saver.finish();
    }
    writeSeed(corpus, "analysis_file", "two_frames.zip", bytesOf(path));
}

void writeStateSeeds(const fs::path& corpus)
{
    capi_test::HostScene scene;
    wn_SolidWatch* solid = scene.tracker();
    wn_SolidWatch_setKeyframe(solid, 3, capi_test::cubeInFront());
    wn_Pin pin;
    wn_SolidWatch_addPin(solid, 3, {960, 540}, &pin);
    writeSeed(corpus, "state_texts", "solidwatch.txt", take(wn_SolidWatch_serialize(solid)), 0);
    wn_SolidWatch_delete(solid);

    capi_test::FaceHost face;
    wn_MienWatch* mien = face.tracker();
    writeSeed(corpus, "state_texts", "mienwatch.txt", take(wn_MienWatch_serialize(mien)), 1);
    wn_MienWatch_delete(mien);

    capi_test::FaceCamera camera;
    const wn_TrackerCameraInput cameraInput = camera.input();
    wn_MienForge* forge = wn_MienForge_new_latest_version(&cameraInput, capi_test::faceData().folder.c_str());
    wn_MienForge_setKeyframe(forge, 0, capi_test::identityMat());
    writeSeed(corpus, "state_texts", "mienforge.txt", take(wn_MienForge_serialize(forge)), 2);
    wn_MienForge_delete(forge);
}

void writeStorageSeeds(const fs::path& corpus)
{
    wn::detail::SolidWatchDefaultStorage single;
    single.setModelMatAt(3, glm::mat4(2.0f));
    single.setZoomFocalLengthMode(1200.0f);
    single.setZoomFocalLengthAt(4, 900.0f);
    writeSeed(corpus, "results_storage", "single.txt", single.serialize(), 0);

    wn::detail::MultiviewSolidWatchDefaultStorage multi;
    multi.setModelMatAt(3, glm::mat4(2.0f));
    writeSeed(corpus, "results_storage", "multiview.txt", multi.serialize(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path work = fs::temp_directory_path() / ("corvane-seeds-" + std::to_string(::getpid()));
    fs::create_directories(work);
    writeFaceSeeds(corpus);
    writeGeoSeeds(corpus, work);
    writeAnalysisSeeds(corpus, work);
    writeStateSeeds(corpus);
    writeStorageSeeds(corpus);
    fs::remove_all(work);
    return 0;
}
