// Writes the valid seed inputs of the harnesses with the system's own writers, each prefixed with the
// selector byte its harness reads first, as fuzz/corpus/<harness>/generated-*:
//     fuzz_seed_writer <fuzz/corpus>
// Hand-made edge cases sit beside them under other names.
#include "FaceHost.h"
#include "HostScene.h"

#include "components/LinksManager.h"
#include "components/camera/CameraManager.h"
#include "components/camera/CameraSource.h"
#include "components/draw/DrawProperties.h"
#include "components/masks/SurfaceMaskProperties.h"
#include "components/studmark/StudmarkProperties.h"
#include "face_testing/DataFiles.h"
#include "face_testing/FaceMesh.h"
#include "framework/EcwPluginData.h"
#include "mw/model/MFModel.h"
#include "mw/model/ModelFile.h"
#include "mw/model/TextureModel.h"
#include "solidwatch/components/analysis/AnalysisArbitraryParamHandler.h"
#include "solidwatch/components/analysis/AnalysisUIData.h"

#include "fbx/Binary.h"
#include "wn/detail/MultiviewSolidWatchDefaultStorage.h"
#include "wn/detail/SolidWatchDefaultStorage.h"
#include "wn/geo/Geo.h"
#include "wn/precalc/Exceptions.h"
#include "wn/precalc/Loader.h"
#include "wn/precalc/detail/Saver.h"
#include "wn/utils/GeoFiles.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, since the
// iterator starts at end of stream.
std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes one seed file as corpus/harness/generated-name. The "generated-" prefix keeps these files
// apart from the hand-made seeds beside them, so they can be rewritten without touching those.
void writeSeed(const fs::path& corpus, const std::string& harness, const std::string& name, std::string bytes,
               std::optional<std::uint8_t> selector = std::nullopt)
{
    // The harnesses try inputs up to 32 KiB at least; larger seeds would only be cut.
    if (bytes.size() > 32 * 1024)
        return;
    // Creating the harness folder on every call is harmless because create_directories does
    // nothing for a folder that already exists.
    fs::create_directories(corpus / harness);
    std::ofstream out(corpus / harness / ("generated-" + name), std::ios::binary);
    // The selector is written before the payload because the harness reads the first byte to
    // choose a reader. The size check above counts only the payload, not this byte.
    if (selector)
        out.put(static_cast<char>(*selector));
    out << bytes;
}

// Copies the library string's text, then frees it. The copy must come first, because the text is
// gone after wn_string_delete. The copy ends at the first NUL.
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
    // The first match wins, so the order of these tests matters. Lock files are excluded before
    // any part test could match them. A name such as "mw_mods_options.dat" takes 4 from "_options"
    // before the mods test is reached.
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
    // A mods file goes to reader 5 only when it ends in ".dat" and is not a description. For
    // example, "mf_mods_description.dat" gets no selector here, but faceDataReaderOf gives it 2.
    if ((has("mf_mods") || has("mw_mods")) && ends(".dat") && !has("_description"))
        return 5;
    if (has("presetpins"))
        return 3;
    if (has("landmarks"))
        return 2;
    // Both mesh tests need the "mesh" prefix. "mesh.fbx" maps to 1 and "mesh.obj" to 0, while a
    // ".fbx" without the prefix gets no selector.
    if (name.starts_with("mesh") && ends(".fbx"))
        return 1;
    if (name.starts_with("mesh") && ends(".obj"))
        return 0;
    return std::nullopt;
}

// The reader selector of fuzz/harnesses/FaceDataFiles.cpp for a file of the face-data folder.
std::optional<std::uint8_t> faceDataReaderOf(const std::string& name)
{
    // A name may match both this function and faceReaderOf. writeFaceSeeds then writes it to both
    // harnesses, each with its own selector.
    if (name.starts_with("polygroups") && name.ends_with(".csv"))
        return 0;
    if (name.starts_with("uv_set_names") && name.ends_with(".csv"))
        return 1;
    if (name.ends_with("_description.dat"))
        return 2;
    if (name.starts_with("tex") && name.ends_with(".pgm"))
        return 3;
    if (name.ends_with("_mesh_offset.obj"))
        return 4;
    return std::nullopt;
}

void writeFaceSeeds(const fs::path& corpus)
{
    const std::string folder = capi_test::faceData().folder;
    // Only the folder's top level is walked. Files whose names neither function recognises are
    // skipped.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (const auto reader = faceReaderOf(name))
            writeSeed(corpus, "face_model_files", name, bytesOf(entry.path()), *reader);
        if (const auto reader = faceDataReaderOf(name))
            writeSeed(corpus, "face_data_files", name, bytesOf(entry.path()), *reader);
    }
}

// Converted data of the size fuzz/harnesses/FaceDataFiles.cpp reads it at: 16 points, 4 mods.
void writeConvertedFaceSeeds(const fs::path& corpus, const fs::path& work)
{
    constexpr std::size_t points = 16;
    // The mods and the offsets come from separate randomMods calls. The offsets use a different
    // third argument and an extra 0.01 argument.
    const mw::model::ModsList mods = face_testing::randomMods(points, 4, 1);
    const mw::model::ModsList offsets = face_testing::randomMods(points, 1, 2, 0.01);
    std::vector<glm::dvec3> offset;
    // Keeps only the first mod of each point, giving one offset vector per point: 16 in all.
    for (const auto& point : offsets)
        offset.push_back(point[0]);
    const mw::model::MFModel model(mods, offset, 0, 0);
    // All three files are written into the work folder first, then read back as seed bytes below.
    model.saveMods(work / "mods.dat", mw::model::ModsTypes::MF02);
    model.saveBaseOffset(work / "offset.obj");
    mw::model::TextureModel(std::vector<bool>(points, true), offset, mods).save(work / "tb_mods.dat");
    writeSeed(corpus, "face_data_files", "converted_offset.obj", bytesOf(work / "offset.obj"), 4);
    writeSeed(corpus, "face_data_files", "converted_mods.dat", bytesOf(work / "mods.dat"), 5);
    // The selector is 5 | 16, which is 21: the reader value 5 used for mods.dat, with bit 16 added
    // for the texture-basis file.
    writeSeed(corpus, "face_data_files", "converted_tb_mods.dat", bytesOf(work / "tb_mods.dat"), 5 | 16);
}

// An instance's sequence data with every typed record the effect keeps in it, as the effect writes them.
std::string storedRecordsText()
{
    using utils::Dynamic;
    // The record starts with two empty maps. Every setter below writes either into extra or into
    // resetableExtra, so the encoded text carries both maps filled.
    framework::EcwPluginData record(12, false, Dynamic::Map(), Dynamic::Map());
    components::SurfacePointsLinks::Entry entry;
    entry.paramIndex = 2;
    entry.surfacePoint.surfacePoint = {{0.2f, 0.3f, 0.5f}, {7, 8, 9}};
    entry.is3d = true;
    // Adds one surface-point link, keyed by the layer id 12 with {3}, whose entry is marked 3D and
    // has param index 2.
    components::linksIn(record.extra).links().put(
        components::SurfacePointsLinks::Companion::toDynamic(ae::aegp::Layer::ID{12, {3}}),
        components::SurfacePointsLinks::Companion::toDynamic(entry));
    components::camera::CameraManager::ExportWarnings(record.extra).dontShowFlModeChange(true);
    components::camera::CameraManager::Properties(record.resetableExtra).flEstimationFrame(utils::Frame{4});
    components::camera::CameraManager::Properties(record.resetableExtra).prevFocalLength(35.0f);
    const auto mask = components::masks::surfaceMaskProperties(record.resetableExtra);
    mask.setPaintMode(components::masks::PaintMode::PAINT);
    mask.setMousePosition(math::Vec2F{10.5f, 20.0f});
    mask.setFloat(components::masks::SurfaceMaskProperties::Companion::fields::startRadiusBrush, 12.0f);
    components::studmark::studmarkProperties(record.resetableExtra).setPrevMouseCoords({{3.0f, 4.0f}});
    components::draw::DrawProperties(record.resetableExtra).setDrawGeoHash(utils::Hash{0x0123456789abcdefULL});
    const solidwatch::components::analysis::AnalysisProperties analysis(record.extra, record.resetableExtra);
    analysis.setFresh(false);
    analysis.setAnalysisUIDataKeyField(5);
    // The encoded text is what the stored_records seed holds, and writeStoredRecordSeeds also
    // reuses it for the sequence_handle seeds.
    return framework::ecwPluginDataJson().encodeToString(record);
}

void writeStoredRecordSeeds(const fs::path& corpus)
{
    const std::string text = storedRecordsText();
    writeSeed(corpus, "stored_records", "sequence_data.json", text, 0);
    // One codec encodes both camera sources, a layer camera and the custom one, and both use
    // selector 1.
    const auto& codec = solidwatch::actions::camera::cameraSourceJson();
    writeSeed(corpus, "stored_records", "camera_layer.json",
              codec.encodeToString(solidwatch::actions::camera::CameraSource::Camera(ae::aegp::Layer::ID{3, {17}})), 1);
    writeSeed(corpus, "stored_records", "camera_custom.json",
              codec.encodeToString(*solidwatch::actions::camera::CameraSource::custom()), 1);
    solidwatch::components::analysis::AnalysisArbitraryParamHandler analysis;
    writeSeed(corpus, "stored_records", "analysis.txt",
              analysis.serialize(solidwatch::components::analysis::Analysis{{{12, -7, 0, 3}}, path::toPath("/c/x y.precalc")}),
              2);
    // The flat handle of the same record: its text and one NUL, met first by each sequence command.
    for (std::uint8_t command = 0; command < 4; ++command)
        writeSeed(corpus, "sequence_handle", "flat_" + std::to_string(command) + ".bin", text + '\0', command);
}

void writeGeoSeeds(const fs::path& corpus, const fs::path& work)
{
    const wn_Geo* cube = wn_geo_createCubeGeo(1, 1, 1, 1, 1, 1);
    const fs::path fbx = work / "cube.fbx";
    const fs::path obj = work / "cube.obj";
    // Both files are written from the same cube before it is freed. The const_cast is needed only
    // because creation returns a const pointer.
    wn_utils_writeGeoAsFbx(cube, fbx.c_str());
    wn_utils_writeGeoAsObj(cube, obj.c_str());
    wn_Geo_delete(const_cast<wn_Geo*>(cube));
    // The fbx_binary seed carries no selector byte. geo_import reads selector 0 for OBJ and 1 for
    // FBX.
    writeSeed(corpus, "fbx_binary", "cube.fbx", bytesOf(fbx));
    writeSeed(corpus, "geo_import", "cube.obj", bytesOf(obj), 0);
    writeSeed(corpus, "geo_import", "cube.fbx", bytesOf(fbx), 1);
}

// The entries of an archive copied as they are stored into another written in minizip's zip64 mode:
// each local record carries its sizes in the 64-bit extra field.
bool copyInZip64Mode(const fs::path& from, const fs::path& to)
{
    unzFile in = unzOpen64(from.c_str());
    zipFile out = zipOpen64(to.c_str(), APPEND_STATUS_CREATE);
    // If either archive fails to open, the loop starts at end of list and never runs, and the
    // function returns false.
    bool copied = in != nullptr && out != nullptr;
    for (int status = copied ? unzGoToFirstFile(in) : UNZ_END_OF_LIST_OF_FILE; copied && status == UNZ_OK;
         status = unzGoToNextFile(in)) {
        char name[256] = {};
        // 0xffff is the largest size an extra field's 16-bit length can state, so any central
        // extra field fits.
        std::vector<char> centralExtra(0xffff);
        unz_file_info64 info{};
        int method = 0;
        int level = 0;
        copied = unzGetCurrentFileInfo64(in, &info, name, sizeof(name), centralExtra.data(), centralExtra.size(),
                                         nullptr, 0) == UNZ_OK &&
                 unzOpenCurrentFile2(in, &method, &level, 1) == UNZ_OK;
        if (!copied)
            break;
        std::vector<char> localExtra(0xffff);
        const int localExtraSize = unzGetLocalExtrafield(in, localExtra.data(), unsigned(localExtra.size()));
        std::vector<char> stored(info.compressed_size);
        // The read must return exactly compressed_size bytes, and a negative local extra size
        // counts as failure.
        copied = localExtraSize >= 0 && unzReadCurrentFile(in, stored.data(), unsigned(stored.size())) == int(stored.size());
        // The entry is closed even after a failed read, before the loop stops on the cleared flag.
        unzCloseCurrentFile(in);
        zip_fileinfo written{};
        written.dosDate = info.dosDate;
        // Raw = 1 with zip64 = 1 writes the entry in zip64 mode. Because the data is raw, the
        // uncompressed size and CRC cannot be computed and are passed in at close.
        copied = copied &&
                 zipOpenNewFileInZip2_64(out, name, &written, localExtra.data(), uInt(localExtraSize), centralExtra.data(),
                                         uInt(info.size_file_extra), nullptr, method, level, 1, 1) == ZIP_OK &&
                 zipWriteInFileInZip(out, stored.data(), unsigned(stored.size())) == ZIP_OK &&
                 zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) == ZIP_OK;
    }
    if (in != nullptr)
        unzClose(in);
    // zipClose runs even after a failed copy so the writer is released. A failure to close also
    // makes the result false.
    if (out != nullptr)
        copied = zipClose(out, nullptr) == ZIP_OK && copied;
    return copied;
}

template <class T>
T numberAt(const std::string& bytes, std::size_t at)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= T(std::uint8_t(bytes.at(at + i))) << (8 * i);
    return value;
}

// Appends value as sizeof(T) little-endian bytes, lowest byte first.
template <class T>
void appendNumber(std::string& bytes, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(char(std::uint8_t(value >> (8 * i))));
}

// The archive as a writer leaves one past 4 GiB: every central record's local-record offset in its
// 64-bit extra field, and the directory found through the zip64 end records alone.
std::string withZip64Offsets(const std::string& archive)
{
    const std::size_t end = archive.size() - 22; // no archive comment
    // If the last 22 bytes are not an end record, the result is empty. The empty file written from
    // it then fails readsAsTwoFrames.
    if (numberAt<std::uint32_t>(archive, end) != 0x06054b50)
        return {};
    const auto entries = numberAt<std::uint16_t>(archive, end + 10);
    const std::size_t directoryStart = numberAt<std::uint32_t>(archive, end + 16);
    // Local records and their data are kept byte for byte. Only the central directory and the end
    // records are rebuilt.
    std::string result = archive.substr(0, directoryStart);
    std::size_t at = directoryStart;
    for (unsigned i = 0; i < entries; ++i) {
        // A central record has 46 fixed bytes. The name, extra and comment lengths sit at 28, 30
        // and 32, and the local-record offset at 42.
        const auto nameSize = numberAt<std::uint16_t>(archive, at + 28);
        const auto extraSize = numberAt<std::uint16_t>(archive, at + 30);
        const auto commentSize = numberAt<std::uint16_t>(archive, at + 32);
        const auto offset = numberAt<std::uint32_t>(archive, at + 42);
        // The zip64 field: its id, its size, the offset.
        const std::size_t newExtraSize = std::size_t{extraSize} + 12;
        if (newExtraSize > 0xffff)
            return {};
        std::string record = archive.substr(at, 46 + nameSize + extraSize);
        record.replace(30, 2, std::string{char(std::uint8_t(newExtraSize)), char(std::uint8_t(newExtraSize >> 8))});
        // 0xffffffff in the offset field tells a reader to take the offset from the zip64 field
        // appended below.
        record.replace(42, 4, std::string(4, '\xff'));
        appendNumber<std::uint16_t>(record, 1);
        appendNumber<std::uint16_t>(record, 8);
        appendNumber<std::uint64_t>(record, offset);
        // The comment follows the extra field, whose end has moved.
        record += archive.substr(at + 46 + nameSize + extraSize, commentSize);
        result += record;
        // Moves to the next record by the original lengths, since the input is read unchanged.
        at += 46 + nameSize + extraSize + commentSize;
    }
    // The new directory is 12 bytes longer per entry than the old one. The zip64 end record starts
    // right after it.
    const std::uint64_t directorySize = result.size() - directoryStart;
    const std::uint64_t zip64End = result.size();
    // The zip64 end record: its size after this field, versions, disks, entries, the directory.
    appendNumber<std::uint32_t>(result, 0x06064b50);
    // 44 is the rest of the record's fixed part: 2+2+4+4+8+8+8+8.
    appendNumber<std::uint64_t>(result, 44);
    // 45 marks version 4.5 of the format, which the zip64 records require.
    appendNumber<std::uint16_t>(result, 45);
    appendNumber<std::uint16_t>(result, 45);
    appendNumber<std::uint32_t>(result, 0);
    appendNumber<std::uint32_t>(result, 0);
    appendNumber<std::uint64_t>(result, entries);
    appendNumber<std::uint64_t>(result, entries);
    appendNumber<std::uint64_t>(result, directorySize);
    appendNumber<std::uint64_t>(result, directoryStart);
    // Its locator: the disk, where it starts, the disk count.
    appendNumber<std::uint32_t>(result, 0x07064b50);
    appendNumber<std::uint32_t>(result, 0);
    appendNumber<std::uint64_t>(result, zip64End);
    appendNumber<std::uint32_t>(result, 1);
    // The end record, every count and place in it full.
    appendNumber<std::uint32_t>(result, 0x06054b50);
    appendNumber<std::uint16_t>(result, 0);
    appendNumber<std::uint16_t>(result, 0);
    appendNumber<std::uint16_t>(result, 0xffff);
    appendNumber<std::uint16_t>(result, 0xffff);
    appendNumber<std::uint32_t>(result, 0xffffffff);
    appendNumber<std::uint32_t>(result, 0xffffffff);
    appendNumber<std::uint16_t>(result, 0);
    return result;
}

// A seed the analysis-file reader must read: its header and both frames' entries.
bool readsAsTwoFrames(const fs::path& path)
{
    try {
        const wn::precalc::Loader loader(boost::filesystem::path(path.native()));
        const wn::precalc::PrecalcInfo info = loader.loadInfo();
        // The file must give frames 0 to 1 in its header and exactly two entries when frame 1 is
        // loaded.
        return info.firstFrame == 0 && info.lastFrame == 1 && loader.load(1.0, false).size() == 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.what());
        return false;
    }
}

bool writeAnalysisSeeds(const fs::path& corpus, const fs::path& work)
{
    const fs::path path = work / "analysis.zip";
    {
        // Ending the block destroys the saver before bytesOf reads the file.
        wn::precalc::detail::Saver saver(boost::filesystem::path(path.native()));
        saver.saveHeader({64, 48, 0, 1});
        const wn::math::FeatureInfoList features{{1, 10.5f, 20.25f, 0.5f}, {4, 30.0f, 8.0f, 0.25f}};
        for (const double frame : {0.0, 1.0}) {
            // Each frame is saved twice, once with true and once with false, with the same two
            // features.
            saver.save(frame, features, true);
            saver.save(frame, features, false);
        }
        saver.finish();
    }
    // The plain archive becomes a seed whether or not the zip64 steps below succeed.
    writeSeed(corpus, "analysis_file", "two_frames.zip", bytesOf(path));

    const fs::path zip64 = work / "analysis64.zip";
    const fs::path zip64Offsets = work / "analysis64offsets.zip";
    if (!copyInZip64Mode(path, zip64))
        return false;
    {
        // The stream is closed at the end of the block, so readsAsTwoFrames sees the whole file.
        std::ofstream out(zip64Offsets, std::ios::binary);
        out << withZip64Offsets(bytesOf(zip64));
    }
    // Both variants must read back, but only the one with zip64 offsets is kept as a seed.
    if (!readsAsTwoFrames(zip64) || !readsAsTwoFrames(zip64Offsets))
        return false;
    writeSeed(corpus, "analysis_file", "two_frames_zip64_offsets.zip", bytesOf(zip64Offsets));
    return true;
}

// The folder a seed names in place of the writing run's temporary face-data folder.
constexpr const char* neutralFaceDataFolder = "/home/user/models/face_data";

// A MienWatch state text naming `neutral` in place of its face-data folder; empty when the folder is not
// where expected. The folder is a string of the face-geometry state, which the text holds as a nested
// archive behind its length, so both lengths are written anew.
std::string withFaceDataFolder(const std::string& text, const std::string& folder, const std::string& neutral)
{
    // A stored string is its length, a space, then the text. For example, "/tmp/fd" is stored as
    // "7 /tmp/fd".
    const std::string stored = std::to_string(folder.size()) + " " + folder;
    const std::size_t at = text.find(stored);
    // The nearest nested archive header before the folder is taken as the state that holds it.
    const std::size_t nested = at == std::string::npos ? at : text.rfind("22 serialization::archive", at);
    if (nested == std::string::npos || nested < 2 || text[nested - 1] != ' ')
        return {};
    // The length digits run from after the previous space up to the space before the header. In
    // "... 312 22 serialization::archive", the length is 312. stoul throws if no digits are there.
    const std::size_t lengthAt = text.rfind(' ', nested - 2) + 1;
    const std::size_t length = std::stoul(text.substr(lengthAt, nested - 1 - lengthAt));
    // The nested archive must lie within the text and must contain the whole folder string.
    if (nested + length > text.size() || at + stored.size() > nested + length)
        return {};
    std::string state = text.substr(nested, length);
    // The neutral folder is 26 characters, so it is stored as "26 /home/user/models/face_data".
    // Because the folder's length changes, the outer length is rewritten too.
    state.replace(at - nested, stored.size(), std::to_string(neutral.size()) + " " + neutral);
    return text.substr(0, lengthAt) + std::to_string(state.size()) + " " + state + text.substr(nested + length);
}

// Whether the MienWatch seed, rewritten to name a neutral folder, still reads as the state it was written from.
bool writeStateSeeds(const fs::path& corpus)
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
    const std::string mienState = take(wn_MienWatch_serialize(mien));
    const std::string neutral = withFaceDataFolder(mienState, capi_test::faceData().folder, neutralFaceDataFolder);
    // The tracker sets a stored folder aside and writes its own, so the rewritten text gives the same text back.
    const bool mienRead = !neutral.empty() && wn_MienWatch_deserialize(mien, neutral.c_str()) == 1 &&
        take(wn_MienWatch_serialize(mien)) == mienState;
    // The MienWatch seed is written only when that round trip holds.
    if (mienRead)
        writeSeed(corpus, "state_texts", "mienwatch.txt", neutral, 1);
    wn_MienWatch_delete(mien);

    capi_test::FaceCamera camera;
    const wn_TrackerCameraInput cameraInput = camera.input();
    wn_MienForge* forge = wn_MienForge_new_latest_version(&cameraInput, capi_test::faceData().folder.c_str());
    wn_MienForge_setKeyframe(forge, 0, capi_test::identityMat());
    writeSeed(corpus, "state_texts", "mienforge.txt", take(wn_MienForge_serialize(forge)), 2);
    wn_MienForge_delete(forge);
    // Only the MienWatch round trip decides the result. The SolidWatch and MienForge texts are
    // written without a read-back check.
    return mienRead;
}

void writeStorageSeeds(const fs::path& corpus)
{
    wn::detail::SolidWatchDefaultStorage single;
    single.setModelMatAt(3, glm::mat4(2.0f));
    single.setZoomFocalLengthMode(1200.0f);
    single.setZoomFocalLengthAt(4, 900.0f);
    // The single-view storage uses selector 0 and the multiview storage uses selector 1.
    writeSeed(corpus, "results_storage", "single.txt", single.serialize(), 0);

    wn::detail::MultiviewSolidWatchDefaultStorage multi;
    multi.setModelMatAt(3, glm::mat4(2.0f));
    writeSeed(corpus, "results_storage", "multiview.txt", multi.serialize(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the corpus folder, is accepted; anything else exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path corpus = argv[1];
    // The process id in the folder name keeps concurrent runs from sharing work files.
    const fs::path work = fs::temp_directory_path() / ("corvane-seeds-" + std::to_string(::getpid()));
    fs::create_directories(work);
    writeFaceSeeds(corpus);
    writeConvertedFaceSeeds(corpus, work);
    writeStoredRecordSeeds(corpus);
    writeGeoSeeds(corpus, work);
    const bool analysisRead = writeAnalysisSeeds(corpus, work);
    const bool stateRead = writeStateSeeds(corpus);
    writeStorageSeeds(corpus);
    // The work folder is removed before failures are reported. Seeds already written stay in the
    // corpus even when the exit code is 1.
    fs::remove_all(work);
    if (!analysisRead)
        std::fprintf(stderr, "the zip64 analysis file does not read back\n");
    if (!stateRead)
        std::fprintf(stderr, "the MienWatch state text naming a neutral folder does not read back\n");
    return analysisRead && stateRead ? 0 : 1;
}
