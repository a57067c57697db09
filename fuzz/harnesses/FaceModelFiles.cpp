// The files of a face model as they arrive with a project or a download. A first byte below 128 picks
// the reader of the raw file (face-mesh OBJ or binary FBX, landmarks or pins markup, model options, coded
// mods file, texture-basis file, patch file, lip list, or the face-model arguments' scrambled text), the
// rest is the file. From 128 on, the rest is the plain content of a mods file, a texture-basis file or a
// patch file (sizes, tables, compressed streams or values), which the library's own coding turns into
// the file: mutated content reaches past the cipher and the header, into the readers' bounds. Each reader
// is called as the model loading calls it; a model that reads is of its stated size and gives values
// within the limit of a part of a face over its arguments' range.
#include "FaceModelChecks.h"
#include "FuzzSupport.h"

#include "face_testing/DataFiles.h"
#include "face_testing/PatchFiles.h"
#include "mw/model/DataFileCoding.h"
#include "mw/model/ModelCipher.h"
#include "mw/model/ModsCompression.h"

#include "mw/FaceModelLoading.h"
#include "mw/geo/Markup.h"
#include "mw/geo/MeshFiles.h"
#include "mw/model/FaceModelArgs.h"
#include "mw/model/HModelOptions.h"
#include "mw/model/MFModel.h"
#include "mw/model/ModelFile.h"
#include "mw/model/Patches.h"
#include "mw/model/TextureModel.h"
#include "wn/Exceptions.h"

#include <boost/algorithm/hex.hpp>
#include <cryptopp/cryptlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

// The point count markup is checked against: above every face mesh's, so that valid markup reads.
constexpr std::size_t MARKUP_POINTS = 1 << 16;

class NoProgress final : public wn::utils::ProgressCallback {
public:
    bool setProgressAndCheckAbort(double) const override { return false; }
};

std::filesystem::path fileOf(std::string_view bytes, const char* name)
{
    return std::filesystem::path(fuzz::writeTempFile(bytes, name).native());
}

void readFaceArgs(std::string_view text, std::uint8_t selector)
{
    const auto version = static_cast<mw::model::FaceModelArgsVersion>(selector % 3);
    auto target = mw::model::FaceModelArgs::zero(selector & 8 ? 40 : 3, selector & 16 ? 30 : 0);
    const auto before = target.toVector();
    if (!mw::model::FaceModelArgs::fromEncodedString(text, version, target))
        FUZZ_CHECK(target.toVector() == before);
}

// A face mesh that reads holds finite points and UVs only.
void checkMesh(const mw::geo::HModelGeo& face)
{
    for (const glm::vec3& point : face.geo.geoVertices()) {
        FUZZ_CHECK(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
    }
    const wn::geo::Mesh& mesh = face.geo.mesh(0);
    const auto finiteUv = [](const glm::vec2& uv) { return std::isfinite(uv.x) && std::isfinite(uv.y); };
    FUZZ_CHECK(std::all_of(mesh.uvBegin(), mesh.uvEnd(), finiteUv));
    for (const auto& uvs : face.uvSets) {
        FUZZ_CHECK(std::all_of(uvs.begin(), uvs.end(), finiteUv));
    }
}

void read(std::uint8_t selector, std::string_view bytes)
{
    switch (selector % 10) {
    case 0:
        try {
            checkMesh(mw::geo::readObj(fileOf(bytes, "mesh.obj")));
        } catch (const std::invalid_argument&) {
            // a face-vertex number that is not a number: the reader lets std::stoul's error through
        } catch (const std::out_of_range&) {
        }
        break;
    case 1:
        checkMesh(mw::geo::readFbx(fileOf(bytes, "mesh.fbx")));
        break;
    case 2:
        mw::geo::readLandmarksMarkup(fileOf(bytes, "landmarks.txt"), MARKUP_POINTS);
        break;
    case 3:
        mw::geo::readPinsMarkup(fileOf(bytes, "pins.txt"), MARKUP_POINTS);
        break;
    case 4:
        mw::model::readHModelOptions(fileOf(bytes, "options.txt"));
        break;
    case 5: {
        // As the loading reads it: the size from the header, then the model of that size.
        const auto path = fileOf(bytes, "mods.dat");
        const auto type = static_cast<mw::model::ModsTypes>((selector >> 4) & 1);
        const auto size = mw::model::MFModel::readFileSize(path, type);
        mw::model::MFModel(path, {}, {}, type, size);
        break;
    }
    case 6: {
        const auto path = fileOf(bytes, "tb_mods.dat");
        mw::model::TextureModel(path, mw::model::TextureModel::readFileSize(path));
        break;
    }
    case 7: {
        const auto type = selector & 16 ? mw::model::PatchesVersion::TYPE_110 : mw::model::PatchesVersion::TYPE_100;
        try {
            mw::model::Patches::load(fileOf(bytes, "patch_mods.dat"), mw::model::PatchesVersion::midPoly(type),
                                     NoProgress());
        } catch (const std::runtime_error&) {
            // damaged compressed tables, which the decompressor refuses
        }
        break;
    }
    case 8:
        mw::detail::readLipIdxs(fileOf(bytes, "lips.csv"));
        break;
    default:
        readFaceArgs(bytes, selector >> 2);
        break;
    }
}

// The plain content, read front to back; past its end every value is 0.
class Content {
public:
    explicit Content(std::string_view bytes) : bytes(bytes) {}

    std::uint8_t byte() { return position < bytes.size() ? static_cast<std::uint8_t>(bytes[position++]) : 0; }
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int b = 0; b < 4; ++b) {
            value |= std::uint32_t{byte()} << (8 * b);
        }
        return value;
    }
    float value()
    {
        const std::uint32_t bits = word();
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::vector<float> values(std::size_t count)
    {
        std::vector<float> out(count);
        std::generate(out.begin(), out.end(), [this] { return value(); });
        return out;
    }
    std::string_view rest()
    {
        const std::string_view tail = bytes.substr(std::min(position, bytes.size()));
        position = bytes.size();
        return tail;
    }

private:
    std::string_view bytes;
    std::size_t position = 0;
};

std::string scrambled(std::uint32_t word)
{
    return face_testing::scrambledWord(word, mw::model::faceSecrets().scrambler);
}

// A mods block of the content: V and M, then either a compressed stream as it stands (its sizes may
// claim anything) or the values of a V × M field compressed by the library (which writes no empty field:
// its block is written as an empty stream).
std::string modsBlockOf(Content& content, std::uint8_t flags, std::uint32_t vertices)
{
    const std::uint32_t modsPerVertex = content.byte() % 6 + 1;
    if ((flags & 1) || vertices == 0) {
        const std::uint32_t claimedVertices = flags & 2 ? content.word() : vertices;
        const std::uint32_t claimedMods = flags & 2 ? content.word() : modsPerVertex;
        return scrambled(claimedVertices) + scrambled(claimedMods) +
               face_testing::encryptedBlock(flags & 1 ? content.rest() : std::string_view(), mw::model::faceSecrets());
    }
    mw::model::ModsField field{vertices, modsPerVertex, content.values(3 * std::size_t{vertices} * modsPerVertex)};
    return mw::model::modsBlock(field);
}

void readCodedMods(Content& content, std::uint8_t flags)
{
    const std::uint32_t vertices = content.byte() % 32 + 1;
    const std::string description = "MFE3 " + std::to_string(content.byte() % 4) + " " + std::to_string(content.byte() % 4);
    const auto path = fileOf("MF02" + modsBlockOf(content, flags, vertices), "mods.dat");
    const auto size = mw::model::MFModel::readFileSize(path, mw::model::ModsTypes::MF02);
    const auto descriptionPath = flags & 4 ? fileOf(description, "mods_description.dat") : std::filesystem::path();
    fuzz::checkFaceModel(mw::model::MFModel(path, {}, descriptionPath, mw::model::ModsTypes::MF02, size));
}

void readCodedTextureBasis(Content& content, std::uint8_t flags)
{
    const std::uint32_t points = content.byte() % 32 + 1;
    const std::uint32_t modsPerPoint = content.byte() % 6 + 1;
    const std::string maskBytes(flags & 2 ? content.byte() % (points + 1) : points, '\1');
    const std::uint64_t width = 3 * (std::uint64_t{modsPerPoint} + 1);
    const std::string compressed = flags & 1 ? std::string(content.rest())
                                             : mw::model::compressMods(content.values(width * points), width, points,
                                                                       mw::model::MODS_TOLERANCE);
    const std::string maskCipher = mw::model::encryptModel(maskBytes);
    const std::string fieldCipher = mw::model::encryptModel(compressed);
    const auto path = fileOf("TB01" + scrambled(points) + scrambled(modsPerPoint) +
                                 scrambled(static_cast<std::uint32_t>(maskCipher.size())) +
                                 scrambled(static_cast<std::uint32_t>(fieldCipher.size())) + maskCipher + fieldCipher,
                             "tb_mods.dat");
    fuzz::checkTextureBasis(mw::model::TextureModel(path, mw::model::TextureModel::readFileSize(path)), points,
                            modsPerPoint);
}

// Tables of up to 31 vertices in up to 7 patches, each count, index and weight the content's; the flags
// cut a list short. Then one mods block per patch, of the patch's own vertex count unless the flags say.
void readCodedPatches(Content& content, std::uint8_t flags)
{
    face_testing::PatchFileTables tables;
    tables.vertexCount = content.byte() % 32;
    tables.patchCount = content.byte() % 8;
    std::vector<std::uint32_t> patchSizes(tables.patchCount, 0);
    for (std::uint32_t v = 0; v < tables.vertexCount; ++v) {
        const std::uint32_t count = content.byte() % 4;
        tables.patchCounts.push_back(count);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t patch = content.byte() % (tables.patchCount + 1);
            tables.patchIndices.push_back(patch);
            tables.blendWeights.push_back(content.value());
            if (patch < tables.patchCount) {
                ++patchSizes[patch];
            }
        }
    }
    const bool withOverlaps = flags & 4;
    if (withOverlaps) {
        tables.overlapWeights = content.values(tables.vertexCount);
    }
    if ((flags & 8) && !tables.patchCounts.empty()) {
        tables.patchCounts.pop_back();
    }
    std::string file = face_testing::encryptedBlock(face_testing::patchTablesText(tables, mw::model::faceSecrets().scrambler),
                                                    mw::model::faceSecrets());
    for (const std::uint32_t size : patchSizes) {
        file += modsBlockOf(content, flags, flags & 16 ? content.byte() : size);
    }
    const auto version = mw::model::PatchesVersion::midPoly(withOverlaps ? mw::model::PatchesVersion::TYPE_110
                                                                         : mw::model::PatchesVersion::TYPE_100);
    const auto patches = mw::model::Patches::load(fileOf(file, "patch_mods.dat"), version, NoProgress());
    if (!patches) {
        return;
    }
    FUZZ_CHECK(patches->verticesCount() == tables.vertexCount);
    for (const double value : fuzz::ARGUMENT_SAMPLES) {
        const std::vector<double> args(patches->argsCount(), value);
        for (std::uint64_t v = 0; v < patches->verticesCount(); ++v) {
            FUZZ_CHECK(fuzz::withinPartLimit(patches->getVertexOffset(v, args)));
        }
    }
}

void readCoded(std::uint8_t selector, std::string_view bytes)
{
    Content content(bytes);
    const std::uint8_t flags = content.byte();
    try {
        switch ((selector & 0x7f) % 3) {
        case 0:
            readCodedMods(content, flags);
            break;
        case 1:
            readCodedTextureBasis(content, flags);
            break;
        default:
            readCodedPatches(content, flags);
            break;
        }
    } catch (const std::runtime_error&) {
        // a compressed stream the decompressor refuses, or values the compressor refuses to write
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    try {
        if (data[0] & 0x80) {
            readCoded(data[0], fuzz::textOf(data + 1, size - 1));
        } else {
            read(data[0], fuzz::textOf(data + 1, size - 1));
        }
    } catch (const wn::exceptions::BaseException&) {
    } catch (const CryptoPP::Exception&) {
        // damaged enciphered data, which the cipher library reports itself
    } catch (const boost::algorithm::hex_decode_error&) {
        // a character that is not a hex digit in the arguments' text
    }
    return 0;
}
