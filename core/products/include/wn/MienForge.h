// The face fitter as the rest of the system sees it: keyframes with pins on photographs, solved into a
// face identity, expressions, poses and focal lengths. A thin owner of its implementation.
#pragma once

#include "wn/Pin.h"
#include "wn/geo/Geo.h"

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wn {

namespace detail {
class MienForgeImpl;
}

// The camera of the photographs; the fitter asks only about keyframes.
class MienForgeCameraInputI {
public:
    virtual ~MienForgeCameraInputI() = default;
    // Pixel projection of the photograph (column-major).
    virtual glm::mat4 projection(int frame) const = 0;
    virtual glm::mat4 view(int frame) const = 0;
    // Width and height in pixels.
    virtual std::pair<std::size_t, std::size_t> imageSize(int frame) const = 0;
};

class MienForge {
public:
    enum FocalLengthEstimationMode : int {
        NO_FOCAL_LENGTH_ESTIMATION = 0,
        ESTIMATE_STATIC_FOCAL_LENGTH = 1,
        ESTIMATE_VARYING_FOCAL_LENGTH = 2,
    };

    // The camera input must outlive the fitter. Throws exceptions::ModelLoadingException when the face
    // model cannot be loaded from the folder (default: mw::defaultModifiersPath()).
    explicit MienForge(MienForgeCameraInputI const& cameraInput);
    MienForge(MienForgeCameraInputI const& cameraInput, boost::filesystem::path const& dataPath);
    ~MienForge();
    MienForge(MienForge const&) = delete;
    MienForge& operator=(MienForge const&) = delete;

    std::string serialize() const;
    bool deserialize(std::string const& state);

    geo::Geo appliedArgsModel() const;
    geo::Geo appliedArgsModelAt(int frame) const;
    std::vector<glm::vec3> appliedArgsModelVertices() const;
    std::vector<glm::vec3> appliedArgsModelVerticesAt(int frame) const;
    geo::Geo appliedArgsReplacedUvsModel() const;
    geo::Geo appliedArgsReplacedUvsModelAt(int frame) const;

    void solveForCurrentPinsThrow(int currentFrame);
    void unmorph();
    void resetToNeutralEmotions(int frame);

    std::size_t pinsCount(int frame) const;
    Pin pin(int frame, std::size_t index) const;
    std::optional<Pin> addPin(int frame, glm::vec2 const& imagePosition);
    void movePin(int frame, std::size_t index, glm::vec2 const& imagePosition);
    void pinEnable(int frame, std::size_t index, bool enabled);
    void removePin(int frame, std::size_t index);
    void removePins(int frame);
    std::vector<ProjectedPin> projectedPins(int frame) const;

    std::vector<int> keyframes() const;
    std::size_t keyframesCount() const;
    void removeKeyframe(int frame);
    void setKeyframe(int frame, glm::mat4 const& modelMat);
    void setCenteredGeoKeyframe(int frame);
    void centerGeo(int frame);
    glm::mat4 modelMat(int frame) const;
    void updateModelMat(int frame, glm::mat4 const& modelMat);
    glm::mat4 projectionMat(int frame) const;

    bool useEmotions() const;
    void setUseEmotions(bool use);
    void setShapeRigidity(float rigidity);
    float shapeRigidity() const;
    void setExpressionsRigidity(float rigidity);
    float expressionsRigidity() const;

    std::vector<std::string> masksNames() const;
    std::vector<bool> masks() const;
    void setMask(std::size_t index, bool on);

    void setFaceTextureColors(std::vector<glm::vec3> const& colors);
    std::vector<glm::vec3> faceTextureColors() const;
    bool faceTextureAvailable() const;
    cv::Mat faceTexture() const;
    std::string faceTextureHash() const;
    static std::vector<glm::vec3> defaultFaceTextureColors();

private:
    std::unique_ptr<detail::MienForgeImpl> impl;
};

} // namespace wn
