// The caches folder of converted face data as several processes and several users meet it: what writers
// killed between writing and renaming left is removed by the next conversion, never what a live writer
// holds; converted files and their folder can be changed by their owner alone; and what another user
// could have changed is never read.
#include "LoadingChecks.h"
#include "face_testing/ConvertedFiles.h"
#include "face_testing/DataFiles.h"
#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModel.h"
#include "wn/utils/PublishedFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using face_testing::FaceDataOptions;
using face_testing::SyntheticFaceData;
using loading_testing::largestConversionDifference;
using mw::FaceModel;
using Path = std::filesystem::path;

// A user id of nobody on this machine's, for files and processes of "another user".
constexpr uid_t OTHER_USER = 65534;

FaceModel load(std::int32_t number, Path const& folder)
{
    return FaceModel::instance(*mw::getFaceModelVersion(number), wn::utils::NoProgressCallback(), folder);
}

std::set<std::string> namesIn(Path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct stat statusOf(Path const& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// A regular file of this process's user that neither its group nor others may write.
void expectTheUsersAlone(Path const& file)
{
    const struct stat status = statusOf(file);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << file;
    EXPECT_EQ(status.st_uid, ::geteuid()) << file;
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u) << file << " mode " << std::oct << (status.st_mode & 07777);
}

class ConvertedDataCache : public testing::Test {
protected:
    Path write(FaceDataOptions const& options = {}, std::string const& name = "data")
    {
        return SyntheticFaceData(options).write(root.path() / name);
    }

    // The version loaded through a copy of the folder: past the process-wide cache, from the caches folder
    // of this test's home, as another process would load it.
    FaceModel loadAnew(std::int32_t number, Path const& folder)
    {
        return load(number, face_testing::copyOfFolder(folder, root.path() / "copies"));
    }

    // The converted files of the caches folder by their names without the key.
    std::map<std::string, Path> cached() const { return face_testing::convertedFiles(home.cachesFolder()); }

    // Another face converted under a home of its own (gone again, with the home it put in place):
    // its model and the bytes of its converted files by their names without the key.
    struct OtherFace {
        FaceModel model;
        std::map<std::string, std::string> files;
    };
    OtherFace anotherFace()
    {
        FaceDataOptions otherFace;
        otherFace.faceShape.seed = 7;
        const face_testing::LoadedAlone other(234, write(otherFace, "other face"));
        OtherFace result{other.model(), {}};
        for (auto const& [name, file] : face_testing::convertedFiles(other.home().cachesFolder())) {
            result.files[name] = face_testing::readFileBytes(file);
        }
        return result;
    }

    // Its converted files written over those of this home, as in the review: the same names, another face.
    void plantConversionsOf(OtherFace const& other)
    {
        for (auto const& [name, file] : cached()) {
            face_testing::writeFileBytes(file, other.files.at(name));
        }
    }

    face_testing::ScopedHome home; // an empty caches folder
    face_testing::TempFolder root;
};

// What writers killed between writing a converted file and renaming it left (a part, empty or whole, and
// beside it the lock file earlier versions held while writing, or that lock file alone) is removed by the
// next conversion, whether it was this data's or another's; a part a live writer holds stays, and so does
// a part of what is no converted data.
TEST_F(ConvertedDataCache, AConversionRemovesWhatDeadWritersLeftAndNotWhatLiveOnesWrite)
{
    const Path folder = write();
    const std::map<std::string, std::string> names = face_testing::convertedFileNames(234, folder);
    const std::string otherData = "mf_mods108_mid poly_0123456789ABCDEF0123456789ABCDEF.dat";
    const Path caches = home.cachesFolder();
    std::filesystem::create_directories(caches);
    const std::string dead[] = {names.at("mf_mods108_mid poly.dat") + ".00000000000000a1.part",
                                names.at("mw_mods112_mesh_offset_mid poly.obj") + ".00000000000000a2.part",
                                otherData + ".00000000000000a3.part"};
    for (std::string const& part : dead) {
        face_testing::writeFileBytes(caches / part, part.ends_with("a2.part") ? "" : "v 0.1 0.2 cut short");
        face_testing::writeFileBytes(caches / (part + ".lock"), "");
    }
    face_testing::writeFileBytes(caches / (otherData + ".00000000000000a4.part.lock"), "");
    const std::string notConverted = "notes.txt.00000000000000a5.part";
    face_testing::writeFileBytes(caches / notConverted, "not converted data");
    const wn::utils::PartFile live(caches / "tb_mods103_mid poly_FEDCBA9876543210FEDCBA9876543210.dat");

    load(234, folder);
    std::set<std::string> expected{live.path().filename().string(), notConverted};
    for (auto const& [name, keyed] : names) {
        expected.insert(keyed);
    }
    EXPECT_EQ(namesIn(caches), expected);
}

// Converted files can be changed by their owner alone, and so can the folder they are in: one that others
// could write in (made under a umask of 002, or by hand) loses those bits, and keeps the others.
TEST_F(ConvertedDataCache, ConvertedFilesAndTheirFolderCanBeChangedByTheirOwnerAlone)
{
    std::filesystem::create_directories(home.cachesFolder());
    ASSERT_EQ(::chmod(home.cachesFolder().c_str(), 0777), 0);
    const Path folder = write();
    const FaceModel converted = load(234, folder);
    EXPECT_EQ(statusOf(home.cachesFolder()).st_mode & 07777, 0755u);
    ASSERT_EQ(cached().size(), 4u);
    for (auto const& [name, file] : cached()) {
        expectTheUsersAlone(file);
    }
    EXPECT_LE(largestConversionDifference(loadAnew(234, folder), converted), 1e-4) << "read back";
}

// What others could have changed is not read: converted files others may write (as earlier versions wrote
// them), or links in their place. Each holds another face's conversion; the load converts this folder's
// data again and replaces them with files of the user's alone.
TEST_F(ConvertedDataCache, ConvertedDataOthersCouldHaveChangedIsNotRead)
{
    const Path folder = write();
    const FaceModel own = load(234, folder);
    const OtherFace other = anotherFace();
    const Path elsewhere = root.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const struct {
        char const* name;
        std::function<void(Path const& file)> loosen;
    } cases[] = {
        {"writable by everyone", [](Path const& file) { ASSERT_EQ(::chmod(file.c_str(), 0666), 0); }},
        {"writable by the group", [](Path const& file) { ASSERT_EQ(::chmod(file.c_str(), 0664), 0); }},
        {"a link to a file elsewhere",
         [&](Path const& file) {
             std::filesystem::rename(file, elsewhere / file.filename());
             std::filesystem::create_symlink(elsewhere / file.filename(), file);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        plantConversionsOf(other);
        for (auto const& [name, file] : cached()) {
            c.loosen(file);
        }
        const FaceModel loaded = loadAnew(234, folder);
        EXPECT_LE(largestConversionDifference(loaded, own), 1e-4);
        EXPECT_GT(largestConversionDifference(loaded, other.model), 1e-3);
        ASSERT_EQ(cached().size(), 4u);
        for (auto const& [name, file] : cached()) {
            expectTheUsersAlone(file);
        }
    }
}

// Run by the superuser: files of another user, and a caches folder of another user, are not read (nor is
// anything written into that folder); and another user, in a process of their own, can neither overwrite
// a converted file, nor put another in its place, nor remove it.
TEST_F(ConvertedDataCache, AnotherUserCannotChangeWhatTheNextLoadReads)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can act as another user";
    }
    const Path folder = write();
    const FaceModel own = load(234, folder);
    const OtherFace other = anotherFace();
    const Path caches = home.cachesFolder();

    {
        SCOPED_TRACE("files of another user");
        plantConversionsOf(other);
        for (auto const& [name, file] : cached()) {
            ASSERT_EQ(::chown(file.c_str(), OTHER_USER, OTHER_USER), 0);
        }
        EXPECT_LE(largestConversionDifference(loadAnew(234, folder), own), 1e-4);
        for (auto const& [name, file] : cached()) {
            expectTheUsersAlone(file);
        }
    }
    {
        SCOPED_TRACE("a caches folder of another user");
        plantConversionsOf(other);
        const std::set<std::string> planted = namesIn(caches);
        ASSERT_EQ(::chown(caches.c_str(), OTHER_USER, OTHER_USER), 0);
        EXPECT_LE(largestConversionDifference(loadAnew(234, folder), own), 1e-4);
        EXPECT_EQ(namesIn(caches), planted) << "nothing written there";
        ASSERT_EQ(::chown(caches.c_str(), 0, 0), 0);
    }

    // The user's own conversions once more; the home open to others as many homes are, and a folder where
    // the other user may write their own file.
    for (auto const& [name, file] : cached()) {
        std::filesystem::remove(file);
    }
    ASSERT_LE(largestConversionDifference(loadAnew(234, folder), own), 1e-4);
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(root.path().c_str(), 0777), 0);
    // Prepared before the fork: the child only makes system calls.
    const Path identity = cached().at("mf_mods108_mid poly.dat");
    const std::string othersBytes = other.files.at("mf_mods108_mid poly.dat");
    const Path othersFile = root.path() / "another user's conversion";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(OTHER_USER) != 0 || ::setuid(OTHER_USER) != 0) {
            ::_exit(100);
        }
        int succeeded = 0;
        const int overwritten = ::open(identity.c_str(), O_WRONLY | O_TRUNC);
        if (overwritten >= 0) {
            succeeded |= ::write(overwritten, othersBytes.data(), othersBytes.size()) > 0 ? 1 : 0;
            ::close(overwritten);
        }
        const int written = ::open(othersFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (written >= 0) {
            const bool whole = ::write(written, othersBytes.data(), othersBytes.size()) == ssize_t(othersBytes.size());
            ::close(written);
            succeeded |= whole && ::rename(othersFile.c_str(), identity.c_str()) == 0 ? 2 : 0;
        }
        succeeded |= ::unlink(identity.c_str()) == 0 ? 4 : 0;
        ::_exit(succeeded);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: overwritten, 2: replaced, 4: removed (100: could not become the user)";
    EXPECT_LE(largestConversionDifference(loadAnew(234, folder), own), 1e-4);
}

} // namespace
