// The files of a face model as they arrive with a project or a download: the first byte picks the
// reader (face-mesh OBJ or binary FBX, landmarks or pins markup, model options, coded mods file,
// texture-basis file, patch file, lip list, or the face-model arguments' scrambled text), the rest is
// the file. Each reader is called as the model loading calls it.
#include "FuzzSupport.h"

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

void read(std::uint8_t selector, std::string_view bytes)
{
    switch (selector % 10) {
    case 0:
        try {
            mw::geo::readObj(fileOf(bytes, "mesh.obj"));
        } catch (const std::invalid_argument&) {
            // a face-vertex number that is not a number: the reader lets std::stoul's error through
        } catch (const std::out_of_range&) {
        }
        break;
    case 1:
        mw::geo::readFbx(fileOf(bytes, "mesh.fbx"));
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
        const auto size = mw::model::MFModel::readFileSize(path, type, false);
        mw::model::MFModel(path, {}, {}, type, false, size);
        break;
    }
    case 6: {
        const auto path = fileOf(bytes, "tb_mods.dat");
        mw::model::TextureModel(path, false, mw::model::TextureModel::readFileSize(path, false));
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    try {
        read(data[0], fuzz::textOf(data + 1, size - 1));
    } catch (const wn::exceptions::BaseException&) {
    } catch (const CryptoPP::Exception&) {
        // damaged enciphered data, which the cipher library reports itself
    } catch (const boost::algorithm::hex_decode_error&) {
        // a character that is not a hex digit in the arguments' text
    }
    return 0;
}
