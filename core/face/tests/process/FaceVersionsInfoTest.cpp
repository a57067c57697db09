// The version of a face geometry by its point count. The counts are read once per process, so the whole
// story runs in one test: a failed read, two first callers at once, lookups, and a later folder.
#include "face_testing/LogCapture.h"
#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceData.h"
#include "mw/FaceVersionsInfo.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using face_testing::FaceDataOptions;
using face_testing::LogCapture;
using face_testing::SyntheticFaceData;

std::optional<std::int32_t> versionOf(unsigned pointsCount, std::filesystem::path const& folder)
{
    const auto version = mw::getFaceModelVersion(pointsCount, folder);
    return version ? std::optional(version->number) : std::nullopt;
}

std::filesystem::path write(SyntheticFaceData const& data, std::filesystem::path const& root)
{
    return data.write(root);
}

TEST(FaceVersionsInfo, PointCountsAreReadOnceFromTheFirstFolderThatHasEveryMesh)
{
    LogCapture::install();
    LogCapture::clear();
    face_testing::ScopedHome home;
    face_testing::TempFolder root;

    FaceDataOptions withoutMidPolyMesh;
    withoutMidPolyMesh.faults = {{"mesh113.fbx", face_testing::FileFault::Missing}};
    const auto broken = write(SyntheticFaceData(withoutMidPolyMesh), root.path() / "broken");
    EXPECT_THROW(mw::getFaceModelVersion(1015u, broken), wn::exceptions::ModelLoadingException);
    EXPECT_THROW(mw::getDefaultFaceVersionMeshPointsCount(broken), wn::exceptions::ModelLoadingException);

    // Two first callers read the counts once.
    const SyntheticFaceData data;
    const auto folder = write(data, root.path() / "a");
    std::optional<std::int32_t> other;
    std::thread second([&] { other = versionOf(285, folder); });
    const auto first = versionOf(1015, folder);
    second.join();
    EXPECT_EQ(first, 233);
    EXPECT_EQ(other, 234);
    const std::string start =
        "loading face data (face versions info). Base path - \"" + mw::defaultModifiersPath().string() + "\"";
    EXPECT_EQ(LogCapture::messagesStartingWith("DEBUG", {"loading face data"}),
              (std::vector<std::string>{start, start, start, "loading face data (face versions info) finished"}));

    // Among versions that share a mesh the newest wins.
    const std::vector<std::pair<unsigned, std::optional<std::int32_t>>> cases{
        {1015, 233}, {285, 234}, {80, 235}, {775, 11}, {208, 12}, {63, 13}, {1014, std::nullopt}, {0, std::nullopt}};
    for (auto const& [points, version] : cases) {
        EXPECT_EQ(versionOf(points, folder), version) << points;
    }
    EXPECT_EQ(mw::getDefaultFaceVersionMeshPointsCount(folder), 1015u);

    // A later folder is not read: its meshes have other counts, the first folder's still answer.
    FaceDataOptions smaller;
    smaller.meshGrids[112] = {10, 10};
    const auto later = write(SyntheticFaceData(smaller), root.path() / "b");
    EXPECT_EQ(versionOf(121, later), std::nullopt);
    EXPECT_EQ(versionOf(1015, later), 233);
    EXPECT_EQ(mw::getDefaultFaceVersionMeshPointsCount(later), 1015u);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(versionOf(80, folder), 235);
}

} // namespace
