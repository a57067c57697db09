// The landmark detector's two sessions.
#include "facenn/LandmarkDetector.h"

#include "facenn/onnx/Session.h"

namespace facenn {

// Members in construction order: the face detector's session is built before the landmark network's.
struct LandmarkDetector::Implementation {
    unsigned width;
    unsigned height;
    bool flag;
    onnx::Session faceDetector;
    onnx::Session landmarks;
};

LandmarkDetector::LandmarkDetector(std::string const& faceDetectorModel, std::string const& landmarkModel,
                                   unsigned width, unsigned height, bool flag)
    : implementation(
          new Implementation{width, height, flag, onnx::Session(faceDetectorModel), onnx::Session(landmarkModel)})
{}

LandmarkDetector::~LandmarkDetector() = default;

bool LandmarkDetector::implementationAvailable()
{
    return onnx::details::onnxruntimeAvailable();
}

} // namespace facenn
