// The log lines of face-model loading: one debug pair per load, and the warnings of optional data and of
// the converted data kept in the caches folder.
#include "face_testing/ConvertedFiles.h"
#include "face_testing/DataFiles.h"
#include "face_testing/LogCapture.h"
#include "face_testing/PatchFiles.h"
#include "face_testing/ScopedEnvironmentVariable.h"
#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModel.h"
#include "mw/model/ModelReach.h"
#include "mw/model/Patches.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using face_testing::FaceDataOptions;
using face_testing::FileFault;
using face_testing::LogCapture;
using Lines = std::vector<std::string>;

// Fixture: ScopedHome gives the loads their own home, which holds the caches folder used below,
// and root holds the written face data.
class FaceModelLog : public testing::Test {
protected:
    void SetUp() override
    {
        LogCapture::install();
        LogCapture::clear();
    }

    // Writes synthetic face data under root/name. Default options give a complete set, and
    // different names let one test keep two sets.
    std::filesystem::path write(FaceDataOptions const& options = {}, std::string const& name = "data")
    {
        return face_testing::SyntheticFaceData(options).write(root.path() / name);
    }

    static mw::FaceModel load(std::int32_t number, std::filesystem::path const& folder)
    {
        // The version is looked up by number and dereferenced without a check, so only numbers
        // known to exist may be passed.
        return mw::FaceModel::instance(*mw::getFaceModelVersion(number), wn::utils::NoProgressCallback(), folder);
    }

    face_testing::ScopedHome home;
    face_testing::TempFolder root;
};

TEST_F(FaceModelLog, EachVersionAndFolderIsLoadedOnce)
{
    const auto folder = write();
    load(233, folder);
    load(233, folder);
    const std::string trailing = folder.string() + "/";
    // The same folder with a trailing slash is a different string and is loaded again. Hence two
    // debug pairs for three loads, with the repeated load logging nothing.
    load(233, trailing);
    EXPECT_EQ(LogCapture::messagesStartingWith("DEBUG", {"loading FaceModelData"}),
              (Lines{"loading FaceModelData. 233. \"" + folder.string() + "\"", "loading FaceModelData finished",
                     "loading FaceModelData. 233. \"" + trailing + "\"", "loading FaceModelData finished"}));
}

TEST_F(FaceModelLog, OptionalDataThatCannotBeReadIsWarnedWithTheReadersText)
{
    FaceDataOptions options;
    // One missing file, one cut short and another missing file. Each warning joins the loader's
    // prefix to the reader's own text, and the patch warning follows.
    options.faults = {{"polygroups112.csv", FileFault::Missing},
                      {"landmarks112.csv", FileFault::CutShort},
                      {"presetpins112.csv", FileFault::Missing}};
    load(23, write(options));
    EXPECT_EQ(
        LogCapture::messagesStartingWith("WARN", {"loading face", "landmark vertices", "preset pins", "Loading patch"}),
        (Lines{"loading face Polygroups failed. failed to open polygroups file",
               "landmark vertices loading failed. failed to parse landmarks file: CSV file: illegal format",
               "preset pins loading failed. failed to parse presetpins file: failed to open file",
               "Loading patch mods failed."}));
    // The last debug line is the finished line, so the optional failures did not stop the load.
    EXPECT_EQ(LogCapture::messages("DEBUG").back(), "loading FaceModelData finished");
}

// Patches are optional: a patch file whose one patch moves every vertex by twice the limit of a part of a
// face leaves the version without identity patches, with a warning naming the file.
TEST_F(FaceModelLog, PatchesThatCannotGiveAFiniteFaceAreWarnedWithTheirFileAndLeftOut)
{
    const auto folder = write();
    // An untouched second set shows that version 233 normally has identity patch arguments, so the
    // later zero comes from the replaced file alone.
    const mw::FaceModel sound = load(233, write({}, "sound"));
    ASSERT_GT(sound.identityPatchModel().argsCount(), 0u);
    const std::uint64_t points = sound.geo().pointsCount();
    const std::filesystem::path file =
        folder / ("mf_patch_mods" + std::to_string(mw::getFaceModelVersion(233)->patchesVersion.getId()) + ".dat");
    // One column with 3 × points entries, each twice MAX_PART_COORDINATE, and each of the points
    // listing {0}.
    const mw::model::Patches tooLarge(
        Eigen::MatrixXd::Constant(3 * static_cast<Eigen::Index>(points), 1, 2.0 * mw::model::MAX_PART_COORDINATE),
        std::vector<std::vector<std::uint64_t>>(points, {0}));
    face_testing::writeFileBytes(file, face_testing::patchFileBytes(tooLarge, true, mw::model::faceSecrets()));
    LogCapture::clear();
    // The load still succeeds; only the identity patches are dropped, with two warnings.
    EXPECT_EQ(load(233, folder).identityPatchModel().argsCount(), 0u);
    EXPECT_EQ(LogCapture::messagesStartingWith("WARN", {"patch file", "Loading patch"}),
              (Lines{"patch file holds values too large to stay finite: \"" + file.string() + "\"",
                     "Loading patch mods failed."}));
}

TEST_F(FaceModelLog, ConvertedDataThatCannotBeReadOrWrittenIsWarned)
{
    const auto folder = write();
    const std::string cachedBasis =
        (home.cachesFolder() / face_testing::convertedFileNames(234, folder).at("tb_mods103_mid poly.dat")).string();
    // A directory at the cached basis path makes reading fail on the header and makes writing it
    // back fail with "Is a directory". Both warnings name the same path.
    std::filesystem::create_directories(cachedBasis);
    LogCapture::clear();
    load(234, folder);
    EXPECT_EQ(
        LogCapture::messagesStartingWith("WARN", {"converted face data"}),
        (Lines{"converted face data cannot be read, converting it again: \"" + cachedBasis +
                   "\". invalid texture model file header",
               "converted face data cannot be written: \"" + cachedBasis + "\". Is a directory"}));
}

TEST_F(FaceModelLog, ConvertedDataWithoutACachesFolderIsWarnedForEachFile)
{
    const auto folder = write();
    const std::filesystem::path homeFile = root.path() / "home file";
    std::ofstream(homeFile) << "not a folder";
    // HOME points at a regular file, so no caches folder can exist and each of the four converted
    // files gets a write warning, in the order of names.
    const face_testing::ScopedEnvironmentVariable fileHome("HOME", homeFile.string());
    load(234, folder);
    const Lines warnings = LogCapture::messagesStartingWith("WARN", {"converted face data"});
    const Lines names{"mf_mods108_mid poly.dat", "mw_mods112_mesh_offset_mid poly.obj", "mw_mods112_mid poly.dat",
                      "tb_mods103_mid poly.dat"};
    ASSERT_EQ(warnings.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string start = "converted face data cannot be written: \"";
        ASSERT_EQ(warnings[i].substr(0, start.size()), start);
        const std::size_t end = warnings[i].find("\". ", start.size());
        ASSERT_NE(end, std::string::npos) << warnings[i];
        // The quoted path goes through withoutKey before it is compared with the bare file name.
        EXPECT_EQ(face_testing::withoutKey(warnings[i].substr(start.size(), end - start.size())), names[i]);
        // At least one character must follow the quote, period and space, so the reason is not
        // empty.
        EXPECT_GT(warnings[i].size(), end + 3); // the reason follows
    }
}

} // namespace
