// The first preload decides for the process: a folder lacking a model file answers false for good.
#include "face_testing/LogCapture.h"
#include "face_testing/NnModels.h"
#include "face_testing/TempFolder.h"
#include "nnholder/NnHolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using face_testing::LogCapture;

// Removing landmarks.dat leaves every other model file in place, so the first preload fails
// because one file is missing, not because a file is broken.
TEST(NnModelsFirstPreload, FolderLackingLandmarksAnswersFalseQuietlyAndForGood)
{
    LogCapture::install();
    face_testing::TempFolder incomplete;
    face_testing::writeNnModelFiles(incomplete.path());
    std::filesystem::remove(incomplete.path() / "nn" / "landmarks.dat");
    face_testing::TempFolder complete;
    face_testing::writeNnModelFiles(complete.path());

    EXPECT_FALSE(nnholder::preloadNnModels(incomplete.path().string()));
    // The complete folder still answers false: the first call's answer is kept for the process,
    // whatever folder a later call names.
    EXPECT_FALSE(nnholder::preloadNnModels(complete.path().string()));

    // Unlike a cut file, a missing file logs no warning; the onnxruntime check shows up once, at
    // debug level, across both calls.
    EXPECT_TRUE(LogCapture::messages("WARN").empty());
    EXPECT_EQ(LogCapture::messages("DEBUG"),
              (std::vector<std::string>{"checking onnxruntime", "onnxruntime available and will be used"}));
}

} // namespace
