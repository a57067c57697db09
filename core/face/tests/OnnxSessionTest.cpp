// onnxruntime sessions over model bytes, and the landmark detector's two sessions.
#include "face_testing/NnModels.h"
#include "facenn/LandmarkDetector.h"
#include "facenn/onnx/Runtime.h"
#include "facenn/onnx/Session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using facenn::onnx::Error;
using facenn::onnx::Session;

const std::string PROTOBUF_FAILURE = "Failed to load model because protobuf parsing failed.";
const std::string NO_GRAPH = "No graph was found in the protobuf.";

// Runs `build` and answers the onnxruntime message it throws, or "" when nothing is thrown.
template <class Build>
std::string errorOf(Build build)
{
    try {
        build();
    } catch (Error const& error) {
        return error.what();
    }
    return "";
}

TEST(OnnxSession, HandMadeModelOpensAndItsFirstHalfIsRefused)
{
    const std::string model = face_testing::identityOnnxModel();
    ASSERT_EQ(model.size(), 65u);
    EXPECT_NO_THROW(Session{model});
    EXPECT_EQ(errorOf([&] { Session{model.substr(0, model.size() / 2)}; }), PROTOBUF_FAILURE);
    EXPECT_EQ(errorOf([] { Session{std::string()}; }), NO_GRAPH);
}

TEST(OnnxSession, FailingStatusBecomesErrorWithItsMessage)
{
    using namespace facenn::onnx::details;
    EXPECT_NO_THROW(checkStatus(nullptr));
    const std::string message = errorOf([] { checkStatus(onnxRtApi().CreateStatus(ORT_FAIL, "made to fail")); });
    EXPECT_EQ(message, "made to fail");
    static_assert(std::is_base_of_v<std::runtime_error, Error>);
}

TEST(LandmarkDetector, BuildsBothSessionsFaceDetectorFirst)
{
    const std::string model = face_testing::identityOnnxModel();
    EXPECT_NO_THROW(facenn::LandmarkDetector(model, model, 1280, 720, true));
    // Both models bad: the face detector's error shows it was built first.
    EXPECT_EQ(errorOf([&] { facenn::LandmarkDetector(model.substr(0, 32), "", 1280, 720, true); }), PROTOBUF_FAILURE);
    EXPECT_EQ(errorOf([&] { facenn::LandmarkDetector(model, "", 1280, 720, true); }), NO_GRAPH);
}

} // namespace
