// The process-wide landmark detector: failed builds are retried, the first good one is kept.
#include "face_testing/LogCapture.h"
#include "face_testing/NnModels.h"
#include "face_testing/TempFolder.h"
#include "facenn/onnx/Session.h"
#include "nnholder/NnHolder.h"

#include <cryptopp/cryptlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

namespace {

using face_testing::LogCapture;
using face_testing::TempFolder;

// The exact debug text of one model load, used to compare with the filtered lines.
std::string loadingMessage(std::filesystem::path const& file)
{
    return "loading NN model \"" + file.string() + "\"";
}

// The "loading NN model" lines logged so far.
std::vector<std::string> modelLoads()
{
    // Keeps only the model-load debug lines, so other debug output does not affect the counts.
    std::vector<std::string> loads;
    for (std::string const& message : LogCapture::messages("DEBUG")) {
        if (message.starts_with("loading NN model")) {
            loads.push_back(message);
        }
    }
    return loads;
}

TEST(NnModelsDetector, FailedBuildsAreRetriedAndTheFirstGoodOneIsKept)
{
    LogCapture::install();

    TempFolder cut;
    face_testing::writeNnModelFiles(cut.path());
    // Cutting faces.dat to 13 bytes makes decryption throw a Crypto++ exception after one load
    // line and one construction warning.
    std::filesystem::resize_file(cut.path() / "nn" / "faces.dat", 13);
    EXPECT_THROW(nnholder::landmarkDetectorWithInit(cut.path().string()), CryptoPP::Exception);
    EXPECT_EQ(modelLoads(), std::vector<std::string>{loadingMessage(cut.path() / "nn" / "faces.dat")});
    EXPECT_EQ(LogCapture::messages("WARN"),
              std::vector<std::string>{"Face Detector construction failed: StreamTransformationFilter: ciphertext "
                                       "length is not a multiple of block size"});

    // The failed build kept nothing, so this call builds again from a new folder.
    LogCapture::clear();
    TempFolder notAModel;
    face_testing::writeNnModelFiles(notAModel.path(), "these bytes are no model");
    // try/catch rather than EXPECT_THROW, so the exception's message can be checked as well.
    try {
        nnholder::landmarkDetectorWithInit(notAModel.path().string());
        ADD_FAILURE() << "a model onnxruntime cannot parse was accepted";
    } catch (facenn::onnx::Error const& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to load model because protobuf parsing failed.");
    }
    EXPECT_EQ(LogCapture::messages("WARN"),
              std::vector<std::string>{
                  "Face Detector construction failed: Failed to load model because protobuf parsing failed."});

    // Concurrent first preloads: one build, every caller gets its answer.
    LogCapture::clear();
    TempFolder complete;
    face_testing::writeNnModelFiles(complete.path());
    constexpr int CALLERS = 8;
    // The latch releases all eight threads together, so they race as first callers. answers starts
    // at -1, so a thread that never stores a result shows up as a mismatch.
    std::latch start(CALLERS);
    std::vector<int> answers(CALLERS, -1);
    std::vector<std::thread> callers;
    for (int i = 0; i < CALLERS; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[i] = nnholder::preloadNnModels(complete.path().string()) ? 1 : 0;
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(answers, std::vector<int>(CALLERS, 1));
    // Only two load lines for eight callers: the faces and landmarks models were built once.
    EXPECT_EQ(modelLoads(),
              (std::vector<std::string>{loadingMessage(complete.path() / "nn" / "faces.dat"),
                                        loadingMessage(complete.path() / "nn" / "landmarks.dat")}));
    EXPECT_TRUE(LogCapture::messages("WARN").empty());

    // Another folder changes nothing and is not read.
    LogCapture::clear();
    TempFolder other;
    // The empty folder still succeeds and its detector is the one kept from the complete folder,
    // with no model load logged.
    EXPECT_TRUE(nnholder::preloadNnModels(other.path().string()));
    facenn::LandmarkDetector& kept = nnholder::landmarkDetectorWithInit(other.path().string());
    EXPECT_EQ(&kept, &nnholder::landmarkDetectorWithInit(complete.path().string()));
    EXPECT_TRUE(modelLoads().empty());
}

} // namespace
