// The caches folder of converted face data as several processes and several users meet it: what writers
// killed between writing and renaming left is removed by the next conversion, never what a live writer
// holds; a write cut short publishes nothing; converted files and their folder can be changed by their
// owner alone; and what another user could have changed is never read.
#include "LoadingChecks.h"
#include "face_testing/ConvertedFiles.h"
#include "face_testing/DataFiles.h"
#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModel.h"
#include "testsupport/BuildTree.h"
#include "wn/utils/PublishedFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

// The test helper run to its end in a process of its own, with debug logging so that its warnings are
// printed on its standard output.
struct HelperRun {
    int exitCode = -1;
    std::string output;
};

HelperRun runHelper(std::vector<std::string> arguments)
{
    const std::string program = testsupport::buildTreePath(FACE_TEST_HELPER).string();
    arguments.insert(arguments.begin(), program);
    std::vector<std::string> variables{"CORVANE_ENABLE_DEBUG_LOGGING=1"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (std::string& text : texts) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    };
    HelperRun run;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for the helper";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers(arguments).data(), pointers(variables).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    char buffer[4096];
    while (spawned == 0) {
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got > 0) {
            run.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(output[0]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start the helper";
        return run;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The bytes of each file, by the same names.
std::map<std::string, std::string> bytesOfEach(std::map<std::string, Path> const& files)
{
    std::map<std::string, std::string> bytes;
    for (auto const& [name, file] : files) {
        bytes[name] = face_testing::readFileBytes(file);
    }
    return bytes;
}

// The files that the warnings of a log name as converted data that cannot be written.
std::set<Path> unwritableFilesIn(std::string const& log)
{
    const std::string warning = "[WARN]";
    const std::string message = "] converted face data cannot be written: \"";
    std::set<Path> files;
    std::size_t start = 0;
    for (std::size_t end = 0; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        const std::size_t name = line.find(message);
        if (line.find(warning) != std::string::npos && name != std::string::npos) {
            const std::size_t first = name + message.size();
            files.insert(line.substr(first, line.find('"', first) - first));
        }
    }
    return files;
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

// A write cut short (a full disk, a quota, a file-size limit: here a limit on the size of the files the
// converting process writes) publishes nothing, wherever the writer is cut: the files that fit are
// published whole and the converting load goes on with what it converted. The next load converts the
// rest again and reads the right data. Every converted file is cut in turn; the offset's text, the one
// whose cut may still read, inside its last number too.
TEST_F(ConvertedDataCache, AWriteCutShortPublishesNothingAndTheNextLoadConvertsAgain)
{
    const Path folder = write();
    // The whole files, by their names without the key, converted under a home of their own.
    std::map<std::string, std::string> wholeBytes;
    std::map<std::string, std::string> keyedNames;
    const FaceModel converted = [&] {
        const face_testing::LoadedAlone alone(234, folder);
        const std::map<std::string, Path> files = face_testing::convertedFiles(alone.home().cachesFolder());
        wholeBytes = bytesOfEach(files);
        for (auto const& [name, file] : files) {
            keyedNames[name] = file.filename().string();
        }
        return alone.model();
    }();
    ASSERT_EQ(wholeBytes.size(), 4u);

    const std::string offset = "mw_mods112_mesh_offset_mid poly.obj";
    const auto bytesShort = [](std::size_t count) {
        return [count](std::string const& bytes) { return bytes.size() - count; };
    };
    const auto half = [](std::string const& bytes) { return bytes.size() / 2; };
    const struct {
        std::string file;
        std::function<std::size_t(std::string const& bytes)> limit;
    } cuts[] = {
        {offset, bytesShort(1)}, // the last line feed
        {offset, bytesShort(2)}, // the last digit of the last exponent
        {offset, bytesShort(6)}, // the whole last exponent
        {offset, [](std::string const& bytes) { return bytes.rfind('\n', bytes.size() - 2) + 1; }}, // the last line
        {"mf_mods108_mid poly.dat", bytesShort(1)},
        {"mw_mods112_mid poly.dat", bytesShort(1)},
        {"mw_mods112_mid poly.dat", half},
        {"tb_mods103_mid poly.dat", bytesShort(1)},
        {"tb_mods103_mid poly.dat", half},
    };
    const Path caches = home.cachesFolder();
    for (auto const& cut : cuts) {
        std::string const& whole = wholeBytes.at(cut.file);
        const std::size_t limit = cut.limit(whole);
        std::string trace =
            cut.file + " cut to " + std::to_string(limit) + " of " + std::to_string(whole.size()) + " bytes";
        if (cut.file == offset) {
            trace += ", ending \"" + whole.substr(limit - 12, 12) + "\"";
        }
        SCOPED_TRACE(trace);
        std::filesystem::remove_all(caches);
        const HelperRun run = runHelper({"load-limited", "234", folder.string(), std::to_string(limit)});
        EXPECT_EQ(run.exitCode, 0) << run.output;

        std::set<std::string> published;
        std::set<Path> unwritable;
        for (auto const& [name, bytes] : wholeBytes) {
            if (bytes.size() <= limit) {
                published.insert(keyedNames.at(name));
            } else {
                unwritable.insert(caches / keyedNames.at(name));
            }
        }
        ASSERT_TRUE(unwritable.contains(caches / keyedNames.at(cut.file)));
        EXPECT_EQ(namesIn(caches), published) << "no part left, nothing cut published";
        for (std::string const& name : published) {
            EXPECT_TRUE(face_testing::readFileBytes(caches / name) == wholeBytes.at(face_testing::withoutKey(name)))
                << name << " is not whole";
        }
        EXPECT_EQ(unwritableFilesIn(run.output), unwritable) << run.output;

        EXPECT_LE(largestConversionDifference(loadAnew(234, folder), converted), 1e-4);
        EXPECT_TRUE(bytesOfEach(cached()) == wholeBytes) << "the caches folder does not hold the whole files";
    }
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
