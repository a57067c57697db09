// With CORVANE_DO_NOT_USE_ONNX present, even empty, onnxruntime is not used and no model is read.
#include "face_testing/LogCapture.h"
#include "face_testing/NnModels.h"
#include "face_testing/TempFolder.h"
#include "facenn/LandmarkDetector.h"
#include "nnholder/NnHolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using face_testing::LogCapture;

TEST(NnModelsSwitchedOff, EmptySwitchMakesEveryPreloadFalseWithOneWarning)
{
    // Read on first use, so setting it here counts as setting it for the process.
    setenv("CORVANE_DO_NOT_USE_ONNX", "", 1);
    LogCapture::install();
    face_testing::TempFolder folder;
    face_testing::writeNnModelFiles(folder.path());

    EXPECT_FALSE(nnholder::preloadNnModels(folder.path().string()));
    EXPECT_FALSE(nnholder::preloadNnModels(folder.path().string()));
    EXPECT_FALSE(facenn::LandmarkDetector::implementationAvailable());

    EXPECT_EQ(LogCapture::messages("DEBUG"),
              (std::vector<std::string>{"checking onnxruntime",
                                        "onnxruntime available, but won't be used. CORVANE_DO_NOT_USE_ONNX is set"}));
    EXPECT_EQ(LogCapture::messages("WARN"),
              std::vector<std::string>{"Align face is unavailable on Windows 7 due to ONNX runtime incompatibility."});
}

} // namespace
