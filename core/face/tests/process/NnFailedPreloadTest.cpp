// A preload whose build fails answers false without throwing, and stays false for the process.
#include "face_testing/LogCapture.h"
#include "face_testing/NnModels.h"
#include "face_testing/TempFolder.h"
#include "nnholder/NnHolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using face_testing::LogCapture;

TEST(NnModelsFailedPreload, CutFacesFileAnswersFalseAndLogsTheCipherError)
{
    LogCapture::install();
    face_testing::TempFolder cut;
    face_testing::writeNnModelFiles(cut.path());
    std::filesystem::resize_file(cut.path() / "nn" / "faces.dat", 13);
    face_testing::TempFolder complete;
    face_testing::writeNnModelFiles(complete.path());

    EXPECT_FALSE(nnholder::preloadNnModels(cut.path().string()));
    EXPECT_EQ(LogCapture::messages("WARN"),
              std::vector<std::string>{"Face Detector construction failed: StreamTransformationFilter: ciphertext "
                                       "length is not a multiple of block size"});

    // The detector itself can still be built; the preload's answer stays the first one.
    EXPECT_NO_THROW(nnholder::landmarkDetectorWithInit(complete.path().string()));
    EXPECT_FALSE(nnholder::preloadNnModels(complete.path().string()));
}

} // namespace
