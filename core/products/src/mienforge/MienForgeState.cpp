// The face fitter's project state: one text archive of the whole object (class version 10, versions 8
// and 9 readable), with the identity and expression arguments embedded as texts of their own.
#include "wn/detail/MienForgeImpl.h"

#include "wn/Exceptions.h"
#include "wn/detail/ArchiveFields.h"
#include "wn/detail/GeometryScale.h"
#include "wn/detail/PinsSerialization.h"
#include "wn/utils/GlmSerialization.h"
#include "wn/utils/Serialization.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/version.hpp>

#include <cmath>
#include <sstream>

BOOST_CLASS_VERSION(wn::detail::MienForgeImpl, 10)

namespace wn::detail {

namespace {

constexpr unsigned FIRST_READABLE_VERSION = 8;
constexpr float DEFAULT_STATIC_FOCAL_LENGTH = 2500.0f;
constexpr std::size_t FIXED_DOF_COUNT = 6;

} // namespace

template <class Archive>
void MienForgeImpl::serialize(Archive& archive, unsigned version)
{
    if (Archive::is_loading::value && version < FIRST_READABLE_VERSION) {
        throw exceptions::SerializationException(version, "Old MienForge loading is not possible with a new build");
    }
    serializeByVersion(archive, version);
}

template <class Archive>
void MienForgeImpl::serializeByVersion(Archive& archive, unsigned version)
{
    constexpr bool loading = Archive::is_loading::value;
    std::map<int, float> focalLengths;
    std::int32_t mode = m_focalLengthData.m_mode;
    std::map<int, bool> fixedFocalLengths;
    std::string args;
    std::string localArgs;
    std::size_t selectedUv = m_faceModel.currentSelectedUv();
    float scale = m_faceModel.currentScale();
    if constexpr (!loading) {
        if (mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
            for (int frame : m_keyframes) {
                m_focalLengthData.checkVaryingFocalLengthKey(frame);
                focalLengths[frame] = m_focalLengthData.m_varyingFocalLengths.at(frame).focalLength;
                fixedFocalLengths[frame] = focalLengthFixedAt(frame);
            }
        } else if (mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
            focalLengths[0] = m_focalLengthData.staticFocalLength();
        }
        args = currentArgs();
        localArgs = currentLocalArgs();
    }

    archive& m_keyframes;
    archive& m_pins;
    archive& m_modelMats;
    archive& focalLengths;
    archive& mode;
    archive& fixedFocalLengths;
    if constexpr (loading) {
        if (mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
            m_focalLengthData.m_mode = mode;
            m_focalLengthData.m_staticFocalLength =
                focalLengths.empty() ? DEFAULT_STATIC_FOCAL_LENGTH : focalLengths.begin()->second;
            m_focalLengthData.m_varyingFocalLengths.clear();
        } else if (mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
            m_focalLengthData.setVaryingFocalLengthEstimation(m_cameraInput, keyframes(), 1.0f);
            for (auto const& [frame, focalLength] : focalLengths) {
                m_focalLengthData.checkVaryingFocalLengthKey(frame);
                m_focalLengthData.m_varyingFocalLengths.at(frame).focalLength = focalLength;
            }
            for (auto const& [frame, fixed] : fixedFocalLengths) {
                m_focalLengthData.checkVaryingFocalLengthKey(frame);
                m_focalLengthData.m_varyingFocalLengths.at(frame).fixed = fixed;
            }
        } else {
            m_focalLengthData.m_mode = MienForge::NO_FOCAL_LENGTH_ESTIMATION;
            m_focalLengthData.m_varyingFocalLengths.clear();
        }
        if (!m_focalLengthData.projectsAt(*m_cameraInput, keyframes())) {
            throw exceptions::SerializationException(version, "a focal length does not project");
        }
    }
    serializeText(archive, args);
    if constexpr (loading) {
        setArgs(args);
    }
    serializeText(archive, localArgs);
    if constexpr (loading) {
        setLocalArgs(localArgs);
    }
    archive& m_useEmotions;
    if (!loading || version >= 9) {
        archive& m_blinkingLocked;
        archive& m_neckMovementLocked;
    }
    archive& m_shapeRigidity;
    archive& m_expressionsRigidity;
    if (!loading || version >= 9) {
        archive& m_blinkingRigidity;
        archive& m_neckMovementRigidity;
    } else {
        m_blinkingLocked = false;
        m_neckMovementLocked = false;
        m_blinkingRigidity = 2.0f;
        m_neckMovementRigidity = 2.0f;
    }
    if constexpr (loading) {
        for (float rigidity : {m_shapeRigidity, m_expressionsRigidity, m_blinkingRigidity, m_neckMovementRigidity}) {
            face_ranges::requireStored(face_ranges::RIGIDITY, rigidity, version);
        }
    }
    if constexpr (loading) {
        initializeFaceModelWithDeserializedVersion(m_globalArgs.version());
        // Arguments of another count than their model's would be read past by the model.
        if (m_globalArgs.globalArgsCount() != m_faceModel.faceMods().model.argsCount() ||
            m_localArgs.globalArgsCount() != m_faceModel.emotionsMods().model.argsCount()) {
            throw exceptions::SerializationException(version, "arguments do not fit the face model");
        }
    }
    archive& selectedUv;
    if constexpr (loading) {
        selectUvSet(selectedUv);
    }
    archive& scale;
    if constexpr (loading) {
        requireStoredScale(scale, version);
        // The model was loaded afresh above, at scale 1.
        requireStoredScaleFits(scaledGeometryIsFinite(m_faceModel.geo(), scale), version);
        if (!(scale == m_faceModel.currentScale())) {
            m_faceModel.changeScale(scale);
        }
    }
    const std::size_t masksCount = m_masks.size();
    serializeBoolList(archive, m_masks);
    serializeBoolList(archive, m_fixedDoF);
    serializeList(archive, m_faceTextureColors);
    if constexpr (loading) {
        // A list of another length (a state of another version) keeps the flags read, padded with on.
        m_masks.resize(masksCount, true);
        if (m_fixedDoF.size() != FIXED_DOF_COUNT) {
            throw exceptions::SerializationException(version, "fixed degrees of freedom must be six flags");
        }
        // As the colour setter takes them.
        if (m_faceTextureColors.size() != defaultFaceTextureColors().size() ||
            !face_ranges::colorsInRange(m_faceTextureColors)) {
            throw exceptions::SerializationException(version, "texture colours must be the defaults' count in [0, 1]");
        }
    }
    if (!loading || version >= 10) {
        archive& m_patchModelSolverParameters.regularization;
        archive& m_patchModelSolverParameters.overlapWeight;
        archive& m_patchModelSolverParameters.pinWeight;
        archive& m_patchModelSolverParameters.rayPointWeight;
        archive& m_usePatches;
    } else {
        m_patchModelSolverParameters = mw::model::DEFAULT_PATCH_MODEL_PARAMETERS;
        m_usePatches = false;
    }
    if constexpr (loading) {
        face_ranges::requireStoredPatchParameters(m_patchModelSolverParameters, version);
    }
}

std::string MienForgeImpl::serialize() const
{
    return utils::serializeToString(*this);
}

bool MienForgeImpl::deserialize(std::string const& text)
{
    MienForgeCameraInputI const& cameraInput = *m_cameraInput;
    const boost::filesystem::path dataPath = m_dataPath;
    *this = MienForgeImpl(cameraInput, dataPath);
    try {
        if (utils::deserializeFromString(text, *this)) {
            return true;
        }
    } catch (...) {
        // An error the caller is told of (a face-model version that is not installed, a keyframe or UV
        // set the text names but does not have) leaves no half-read project behind either.
        *this = MienForgeImpl(cameraInput, dataPath);
        throw;
    }
    *this = MienForgeImpl(cameraInput, dataPath);
    return false;
}

std::string MienForgeImpl::currentArgs() const
{
    std::ostringstream text;
    m_globalArgs.serialize(text, false);
    return std::move(text).str();
}

std::string MienForgeImpl::currentLocalArgs() const
{
    std::ostringstream text;
    m_localArgs.serialize(text, false);
    return std::move(text).str();
}

bool MienForgeImpl::setArgs(std::string const& text)
{
    if (!text.empty()) {
        return m_globalArgs.deserializeStored(text, face_ranges::FITTED_ARGUMENTS);
    }
    m_globalArgs = mw::pt::ModelArgsAnimatedStorage(m_faceModel.faceMods().model.argsCount(),
                                                    m_usePatches ? m_faceModel.identityPatchModel().argsCount() : 0,
                                                    m_faceModel.version().number);
    return true;
}

bool MienForgeImpl::setLocalArgs(std::string const& text)
{
    if (!text.empty()) {
        return m_localArgs.deserializeStored(text, face_ranges::FITTED_ARGUMENTS);
    }
    m_localArgs =
        mw::pt::ModelArgsAnimatedStorage(m_faceModel.emotionsMods().model.argsCount(), 0, m_faceModel.version().number);
    return true;
}

} // namespace wn::detail
