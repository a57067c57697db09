// The face fitter's implementation: keyframes with their pins, model matrices and focal lengths, the
// face model with the identity and per-keyframe expression arguments, the settings of the solve, and
// the output geometry cached under a text key.
#pragma once

#include "mw/FaceModel.h"
#include "mw/model/PatchModel.h"
#include "mw/pt/ModelArgsAnimatedStorage.h"
#include "mw/solver/FaceModelInfo.h"
#include "mw/solver/Matching.h"
#include "wn/MienForge.h"
#include "wn/Pin.h"
#include "wn/detail/FaceSettingRanges.h"
#include "wn/detail/FocalLengthData.h"
#include "wn/detail/PinsStorage.h"
#include "wn/detail/SolvedPose.h"
#include "wn/geo/Geo.h"

#include <boost/filesystem/path.hpp>
#include <boost/serialization/split_member.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace boost::serialization {
class access;
}

namespace wn::detail {

class MienForgeImpl {
public:
    // Loads the default face-model version from the folder; its failure passes. The camera input is
    // kept by pointer (copy assignment replaces it too) and must outlive the object.
    MienForgeImpl(MienForgeCameraInputI const& cameraInput, boost::filesystem::path const& dataPath);

    // Keyframes and matrices; a model matrix with an element that is not finite is refused.
    std::vector<int> keyframes() const { return {m_keyframes.begin(), m_keyframes.end()}; }
    std::size_t keyframesCount() const { return m_keyframes.size(); }
    bool isKeyAt(int frame) const { return m_keyframes.count(frame) != 0; }
    void setKeyframe(int frame, glm::mat4 const& modelMat);
    void setCenteredGeoKeyframe(int frame);
    void removeKeyframe(int frame);
    glm::mat4 modelMat(int frame) const;
    void updateModelMat(int frame, glm::mat4 const& modelMat);
    glm::mat4 projectionMat(int frame) const;
    void centerGeo(int frame);

    // Pins. An image point with a coordinate that is not finite or beyond 1.15e9 either way is refused,
    // as is a point hit whose weights are not finite; projected positions that are not finite fail.
    std::size_t pinsCount(int frame) const { return m_pins.pinsCount(frame); }
    Pin pin(int frame, std::size_t index) const;
    std::vector<Pin> pins(int frame) const;
    std::optional<Pin> addPin(int frame, glm::vec2 const& imagePosition);
    void movePin(int frame, std::size_t index, glm::vec2 const& imagePosition);
    void pinEnable(int frame, std::size_t index, bool enabled);
    void removePin(int frame, std::size_t index);
    void removePins(int frame) { m_pins.removePins(frame); }
    std::vector<ProjectedPin> projectedPins(int frame) const;

    // Focal lengths (mode 2, on keyframes with an entry).
    bool focalLengthFixedAt(int frame) const;
    void setFocalLengthAt(int frame, float focalLength);
    FocalLengthData const& focalLengthData() const { return m_focalLengthData; }
    // For the state reader and tests; the public class offers no mode setter.
    FocalLengthData& focalLengthData() { return m_focalLengthData; }

    // Solving. A solve that fails, or whose poses, focal lengths or arguments would not be finite or not
    // within what a project state holds, throws and changes nothing.
    void solveForCurrentPins(int currentFrame);
    std::vector<mw::solver::KeyFrameMatchings> loadMatchings(std::vector<int>& keyframes) const;
    mw::solver::FaceModelInfo createModelInfo(std::vector<int> const& keyframes) const;
    void faceSolveForMatchings(std::vector<int> const& keyframes,
                               std::vector<mw::solver::KeyFrameMatchings> const& matchings, std::size_t current);
    // An empty keyframe list loads the matchings afresh (the given ones are then ignored).
    void refineIdentityUsingPatches(std::vector<int> keyframes, std::vector<mw::solver::KeyFrameMatchings> matchings);
    void unmorph() { m_globalArgs.clear(); }
    void resetToNeutralEmotions(int frame);
    bool useEmotions() const { return m_useEmotions; }
    void setUseEmotions(bool use) { m_useEmotions = use; }
    float shapeRigidity() const { return m_shapeRigidity; }
    float expressionsRigidity() const { return m_expressionsRigidity; }
    void setShapeRigidity(float rigidity);
    void setExpressionsRigidity(float rigidity);
    static float minRigidity() { return float(face_ranges::RIGIDITY.min); }
    static float maxRigidity() { return float(face_ranges::RIGIDITY.max); }

    // Outputs.
    std::string appliedArgsModelHash() const;
    std::string appliedArgsModelHashAt(int frame) const;
    geo::Geo appliedArgsModel() const;
    geo::Geo appliedArgsModelAt(int frame) const;
    std::vector<glm::vec3> appliedArgsModelVertices() const;
    std::vector<glm::vec3> appliedArgsModelVerticesAt(int frame) const;
    geo::Geo appliedArgsReplacedUvsModel() const;
    geo::Geo appliedArgsReplacedUvsModelAt(int frame) const;
    std::vector<std::string> masksNames() const;
    std::vector<bool> masks() const { return m_masks; }
    void setMask(std::size_t index, bool on);
    void selectUvSet(std::size_t index);
    static std::vector<glm::vec3> defaultFaceTextureColors();
    // As many colours as the default list, each channel in face_ranges::TEXTURE_COLOR_CHANNEL.
    void setFaceTextureColors(std::vector<glm::vec3> const& colors);
    std::vector<glm::vec3> faceTextureColors() const { return m_faceTextureColors; }
    bool faceTextureAvailable() const;
    cv::Mat faceTexture() const;
    std::string faceTextureHash() const;
    // How often an output geometry was built (the cache missed).
    std::size_t geoBuildsCount() const { return m_geoBuilds; }

    // Project state.
    std::string serialize() const;
    bool deserialize(std::string const& text);
    std::string currentArgs() const;
    std::string currentLocalArgs() const;
    // The identity and the expression texts: a text that does not decode, or holds an argument beyond
    // face_ranges::FITTED_ARGUMENTS, throws exceptions::SerializationException and changes nothing.
    bool setArgs(std::string const& text);
    bool setLocalArgs(std::string const& text);
    void initializeFaceModelWithDeserializedVersion(std::int32_t version);

    // Read-only views of what only the state sets.
    mw::FaceModel const& faceModel() const { return m_faceModel; }
    mw::pt::ModelArgsAnimatedStorage const& globalArgs() const { return m_globalArgs; }
    mw::pt::ModelArgsAnimatedStorage const& localArgs() const { return m_localArgs; }
    bool usePatches() const { return m_usePatches; }
    mw::model::PatchModelSolverParameters const& patchModelSolverParameters() const
    {
        return m_patchModelSolverParameters;
    }
    bool blinkingLocked() const { return m_blinkingLocked; }
    bool neckMovementLocked() const { return m_neckMovementLocked; }
    float blinkingRigidity() const { return m_blinkingRigidity; }
    float neckMovementRigidity() const { return m_neckMovementRigidity; }
    std::vector<bool> const& fixedDoF() const { return m_fixedDoF; }

private:
    friend class boost::serialization::access;
    template <class Archive>
    void save(Archive& archive, unsigned version) const;
    template <class Archive>
    void load(Archive& archive, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()
    // The focal lengths of a state text's mode, with their fixed flags in mode 2.
    void loadFocalLengths(std::int32_t mode, std::map<int, float> const& focalLengths,
                          std::map<int, bool> const& fixedFocalLengths);

    // Model, view, inverse view and projection of a keyframe.
    cn::scene::Mvp mvpAt(int frame) const;
    // The solve itself, writing as it goes, and the check of what it wrote.
    void solveAndRefine(int currentFrame);
    bool solutionIsStorable() const;
    void cacheAppliedArgsGeo() const;

    MienForgeCameraInputI const* m_cameraInput;
    PinsStorage m_pins;
    std::map<int, glm::mat4> m_modelMats;
    FocalLengthData m_focalLengthData;
    std::set<int> m_keyframes;
    boost::filesystem::path m_dataPath;
    mw::FaceModel m_faceModel;
    mw::pt::ModelArgsAnimatedStorage m_localArgs;
    mw::pt::ModelArgsAnimatedStorage m_globalArgs;
    bool m_usePatches = true;
    mw::model::PatchModelSolverParameters m_patchModelSolverParameters = mw::model::DEFAULT_PATCH_MODEL_PARAMETERS;
    bool m_useEmotions = false;
    bool m_blinkingLocked = false;
    bool m_neckMovementLocked = false;
    float m_shapeRigidity = 1.0f;
    float m_expressionsRigidity = 2.0f;
    float m_blinkingRigidity = 2.0f;
    float m_neckMovementRigidity = 2.0f;
    std::vector<bool> m_masks;
    std::vector<bool> m_fixedDoF;
    std::vector<glm::vec3> m_faceTextureColors;
    mutable std::string m_cachedGeoHash;
    mutable geo::Geo m_cachedGeo;
    mutable std::size_t m_geoBuilds = 0;
};

} // namespace wn::detail
