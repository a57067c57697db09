// The example host's calls on a short clip: every frame tracked, close to the truth, and the FBX file
// it writes read back through Assimp with one key per tracked frame at the tracked matrices.
#include "BoxTracking.h"

#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::filesystem::path outputFolder()
{
    // One folder per process: test runs of several checkouts may share the temporary folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("corvane-box-tracking-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// The FBX key at `index` as a model matrix: translation, rotation and scale composed again.
aiMatrix4x4 keyMatrix(aiNodeAnim const& channel, unsigned index)
{
    aiMatrix4x4 m(channel.mScalingKeys[index].mValue, channel.mRotationKeys[index].mValue,
                  channel.mPositionKeys[index].mValue);
    return m;
}

class BoxTracking : public ::testing::TestWithParam<bool> {};

TEST_P(BoxTracking, AShortClipIsTrackedCloseToTheTruthAndItsTrackReimports)
{
    box_tracking::Options options;
    options.width = 320;
    options.height = 240;
    options.frames = 12;
    options.analysis = GetParam();
    options.fbxPath = (outputFolder() / (GetParam() ? "from-analysis.fbx" : "from-frames.fbx")).string();
    std::ostringstream log;
    const box_tracking::Report report = box_tracking::trackBox(options, log);

    std::vector<int> everyFrame;
    for (int f = 0; f < options.frames; ++f)
        everyFrame.push_back(f);
    ASSERT_EQ(report.trackedFrames, everyFrame) << log.str();
    ASSERT_EQ(report.frames.size(), std::size_t(options.frames - 1));
    // About 0.4 px and 0.55 deg are measured: a box about 100 pixels wide shows its turn only weakly.
    EXPECT_LT(report.meanCornerPixels(), 2.0) << log.str();
    EXPECT_LT(report.meanRotationDegrees(), 1.5) << log.str();
    EXPECT_EQ(report.analysisMilliseconds > 0, GetParam());

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(options.fbxPath, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation& animation = *scene->mAnimations[0];
    ASSERT_EQ(animation.mNumChannels, 1u);
    const aiNodeAnim& channel = *animation.mChannels[0];
    ASSERT_EQ(channel.mNumPositionKeys, report.trackedFrames.size());
    ASSERT_EQ(channel.mNumRotationKeys, report.trackedFrames.size());
    ASSERT_EQ(channel.mNumScalingKeys, report.trackedFrames.size());
    for (unsigned i = 0; i < channel.mNumPositionKeys; ++i) {
        EXPECT_NEAR(channel.mPositionKeys[i].mTime / animation.mTicksPerSecond, report.trackedFrames[i] / 24.0, 1e-9);
        const aiMatrix4x4 key = keyMatrix(channel, i);
        const auto& model = report.trackedModels[i]; // column by column
        for (unsigned row = 0; row < 4; ++row)
            for (unsigned column = 0; column < 4; ++column)
                EXPECT_NEAR(key[row][column], model[column * 4 + row], 1e-4f * (column == 3 ? 200.0f : 1.0f))
                    << "key " << i << " (" << row << ", " << column << ")";
    }
    std::error_code ignored;
    std::filesystem::remove(options.fbxPath, ignored);
    std::filesystem::remove(std::filesystem::path(options.fbxPath).replace_extension(".analysis"), ignored);
    std::filesystem::remove(outputFolder(), ignored); // only once empty
}

INSTANTIATE_TEST_SUITE_P(FromFramesAndFromAnalysis, BoxTracking, ::testing::Bool());

TEST(BoxTrackingCommandLine, OptionsAreReadAndBadOnesRefused)
{
    const auto options = box_tracking::parseCommandLine(
        {"--width", "640", "--height", "480", "--frames", "30", "--analysis", "--still-background", "--output", "x.fbx"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->width, 640);
    EXPECT_EQ(options->height, 480);
    EXPECT_EQ(options->frames, 30);
    EXPECT_TRUE(options->analysis);
    EXPECT_TRUE(options->stillBackground);
    EXPECT_FALSE(box_tracking::parseCommandLine({})->stillBackground);
    EXPECT_EQ(options->fbxPath, "x.fbx");
    EXPECT_FALSE(box_tracking::parseCommandLine({"--help"}));
    for (std::vector<std::string> const& bad :
         std::vector<std::vector<std::string>>{{"--frames", "1"}, {"--width", "12x"}, {"--height"}, {"--speed", "3"}})
        EXPECT_THROW(box_tracking::parseCommandLine(bad), std::invalid_argument) << bad.front();
}

} // namespace
