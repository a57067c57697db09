// The face detector and the facial-landmark network, one onnxruntime session each. Built here; no
// inference runs through them yet.
#pragma once

#include <memory>
#include <string>

namespace facenn {

class LandmarkDetector {
public:
    // Builds the face detector's session first, then the landmark network's; a model that onnxruntime
    // refuses throws onnx::Error. The sizes and the flag are kept for the detection stage to come.
    LandmarkDetector(std::string const& faceDetectorModel, std::string const& landmarkModel, unsigned width,
                     unsigned height, bool flag);
    ~LandmarkDetector();
    LandmarkDetector(LandmarkDetector const&) = delete;
    LandmarkDetector& operator=(LandmarkDetector const&) = delete;

    // Whether onnxruntime is used in this process.
    static bool implementationAvailable();

private:
    struct Implementation;
    std::unique_ptr<Implementation> implementation;
};

} // namespace facenn
