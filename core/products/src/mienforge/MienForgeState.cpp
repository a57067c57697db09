// The face fitter's project state: one text archive of the whole object (class version 10, versions 8
// and 9 readable), with the identity and expression arguments embedded as texts of their own. Writing
// and reading are two routines over the same field order; each field a reader takes is checked as its
// setter checks it.
#include "wn/detail/MienForgeImpl.h"

#include "wn/Exceptions.h"
#include "wn/detail/ArchiveFields.h"
#include "wn/detail/GeometryScale.h"
#include "wn/detail/PinsSerialization.h"
#include "wn/utils/GlmSerialization.h"
#include "wn/utils/Serialization.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/version.hpp>

#include <cmath>
#include <sstream>

// Saves and restores the face fitter's whole project state through one archive of class version
// 10. load refuses versions below 8 and gives the fields that versions 8 and 9 lack fixed
// defaults. Focal lengths are stored as per-frame maps, chosen by mode, and loadFocalLengths turns
// them back into live data. The identity and expression arguments are written as strings by
// currentArgs and currentLocalArgs, and setArgs and setLocalArgs read them back. deserialize wraps
// the whole read so that a false result or an exception leaves a freshly built fitter.
BOOST_CLASS_VERSION(wn::detail::MienForgeImpl, 10)

namespace wn::detail {

namespace {

// load throws SerializationException for any class version below this one; versions 8 and 9 are
// read with defaults filled in for the fields they lack.
constexpr unsigned FIRST_READABLE_VERSION = 8;
// Static focal length used when a static-mode state carries an empty focal-length map.
constexpr float DEFAULT_STATIC_FOCAL_LENGTH = 2500.0f;
// Length the fixed degrees-of-freedom list must have once loaded; any other length throws.
constexpr std::size_t FIXED_DOF_COUNT = 6;

} // namespace

// Writes the fields in the exact order load reads them, so a field added, dropped or moved here
// must change the same way there. Focal lengths are flattened by mode. Varying mode stores one
// focal length and one fixed flag for each keyframe. Static mode stores one entry under key 0. No
// estimation leaves both maps empty. Example: varying mode with keyframes 10 and 20 writes {10:
// f10, 20: f20} and {10: fixed10, 20: fixed20}.
template <class Archive>
void MienForgeImpl::save(Archive& archive, unsigned /*version*/) const
{
    std::map<int, float> focalLengths;
    std::map<int, bool> fixedFocalLengths;
    const std::int32_t mode = m_focalLengthData.m_mode;
    if (mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
        for (int frame : m_keyframes) {
            // Each keyframe's entry is checked before at() reads it.
            m_focalLengthData.checkVaryingFocalLengthKey(frame);
            focalLengths[frame] = m_focalLengthData.m_varyingFocalLengths.at(frame).focalLength;
            fixedFocalLengths[frame] = focalLengthFixedAt(frame);
        }
    } else if (mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
        focalLengths[0] = m_focalLengthData.staticFocalLength();
    }
    archive << m_keyframes << m_pins << m_modelMats << focalLengths << mode << fixedFocalLengths;
    // The argument storages are first turned into strings and embedded as texts, not archived as
    // objects.
    std::string args = currentArgs();
    std::string localArgs = currentLocalArgs();
    serializeText(archive, args);
    serializeText(archive, localArgs);
    archive << m_useEmotions << m_blinkingLocked << m_neckMovementLocked;
    archive << m_shapeRigidity << m_expressionsRigidity << m_blinkingRigidity << m_neckMovementRigidity;
    // UV set and scale come from the face model, not from members of this class; load hands them
    // back through selectUvSet and changeScale.
    const std::size_t selectedUv = m_faceModel.currentSelectedUv();
    const float scale = m_faceModel.currentScale();
    archive << selectedUv << scale;
    // These are copies because this method is const, while the list helpers are the same calls
    // load uses to fill the members in place.
    std::vector<bool> masks = m_masks;
    std::vector<bool> fixedDoF = m_fixedDoF;
    std::vector<glm::vec3> colors = m_faceTextureColors;
    serializeBoolList(archive, masks);
    serializeBoolList(archive, fixedDoF);
    serializeList(archive, colors);
    // The patch-solver settings and the patch flag close the record; load reads them only for
    // version 10 and later.
    archive << m_patchModelSolverParameters.regularization << m_patchModelSolverParameters.overlapWeight
            << m_patchModelSolverParameters.pinWeight << m_patchModelSolverParameters.rayPointWeight << m_usePatches;
}

// Reads the fields save writes, in the same order, and throws SerializationException as soon as a
// value breaks its range or count; the class version decides which fields exist. The face model is
// rebuilt partway through, so the UV set, scale, lists and colours that follow are checked against
// the newly loaded model.
template <class Archive>
void MienForgeImpl::load(Archive& archive, unsigned version)
{
    if (version < FIRST_READABLE_VERSION) {
        throw exceptions::SerializationException(version, "Old MienForge loading is not possible with a new build");
    }
    std::map<int, float> focalLengths;
    std::int32_t mode = 0;
    std::map<int, bool> fixedFocalLengths;
    archive >> m_keyframes >> m_pins >> m_modelMats >> focalLengths >> mode >> fixedFocalLengths;
    // The mode and both maps must be applied before the projection check, which tests the focal
    // lengths now held against the camera input and the keyframes.
    loadFocalLengths(mode, focalLengths, fixedFocalLengths);
    if (!m_focalLengthData.projectsAt(*m_cameraInput, keyframes())) {
        throw exceptions::SerializationException(version, "a focal length does not project");
    }

    std::string args;
    std::string localArgs;
    serializeText(archive, args);
    // The texts are applied at once, so m_globalArgs.version() is already set when the face model
    // is initialised below.
    setArgs(args);
    serializeText(archive, localArgs);
    setLocalArgs(localArgs);

    archive >> m_useEmotions;
    // Version 8 has no lock flags, so both locks are off.
    if (version >= 9) {
        archive >> m_blinkingLocked >> m_neckMovementLocked;
    } else {
        m_blinkingLocked = false;
        m_neckMovementLocked = false;
    }
    archive >> m_shapeRigidity >> m_expressionsRigidity;
    if (version >= 9) {
        archive >> m_blinkingRigidity >> m_neckMovementRigidity;
    } else {
        // Version 8 states also lack these two rigidities and get 2.0 for each.
        m_blinkingRigidity = 2.0f;
        m_neckMovementRigidity = 2.0f;
    }
    // All four are checked together, after the old-version defaults are in place, so the defaults
    // meet the same rule as stored values.
    face_ranges::requireStoredRigidities(
        {m_shapeRigidity, m_expressionsRigidity, m_blinkingRigidity, m_neckMovementRigidity}, version);

    // The model version comes from the arguments just read; the count check below only makes sense
    // once the model these arguments were fitted for is loaded.
    initializeFaceModelWithDeserializedVersion(m_globalArgs.version());
    // Arguments of another count than their model's would be read past by the model.
    if (m_globalArgs.globalArgsCount() != m_faceModel.faceMods().model.argsCount() ||
        m_localArgs.globalArgsCount() != m_faceModel.emotionsMods().model.argsCount()) {
        throw exceptions::SerializationException(version, "arguments do not fit the face model");
    }

    std::size_t selectedUv = 0;
    archive >> selectedUv;
    // The face model must exist before the UV set index is applied to it.
    selectUvSet(selectedUv);
    float scale = 1.0f;
    archive >> scale;
    // The scale is first checked on its own, then the reach of the face at that scale is checked,
    // before the model is changed.
    requireStoredScale(scale, version);
    // The model was loaded afresh above, at scale 1.
    face_ranges::requireStoredScaleFitsFace(
        face_ranges::faceReachFits(face_ranges::fittedFaceReach(m_faceModel.reaches(), scale)), version);
    // Rescales only when the stored scale differs from the model's current one; a stored 1.0
    // leaves the fresh model untouched.
    if (!(scale == m_faceModel.currentScale())) {
        m_faceModel.changeScale(scale);
    }

    // The count is taken from the list the model built, before the read replaces it. Example: with
    // five masks expected and three stored, the three read flags are kept and two true flags are
    // added; seven stored flags are cut to five.
    const std::size_t masksCount = m_masks.size();
    serializeBoolList(archive, m_masks);
    serializeBoolList(archive, m_fixedDoF);
    serializeList(archive, m_faceTextureColors);
    // A list of another length (a state of another version) keeps the flags read, padded with on.
    m_masks.resize(masksCount, true);
    // Unlike masks, a fixed-DoF list is never padded; any length but six is refused.
    if (m_fixedDoF.size() != FIXED_DOF_COUNT) {
        throw exceptions::SerializationException(version, "fixed degrees of freedom must be six flags");
    }
    // As the colour setter takes them.
    if (m_faceTextureColors.size() != defaultFaceTextureColors().size() ||
        !face_ranges::colorsInRange(m_faceTextureColors)) {
        throw exceptions::SerializationException(version, "texture colours must be the defaults' count in [0, 1]");
    }

    // Version 10 added the patch-solver settings; older states take the library defaults with
    // patches off.
    if (version >= 10) {
        archive >> m_patchModelSolverParameters.regularization >> m_patchModelSolverParameters.overlapWeight >>
            m_patchModelSolverParameters.pinWeight >> m_patchModelSolverParameters.rayPointWeight >> m_usePatches;
    } else {
        m_patchModelSolverParameters = mw::model::DEFAULT_PATCH_MODEL_PARAMETERS;
        m_usePatches = false;
    }
    // Checked for every version, defaults included.
    face_ranges::requireStoredPatchParameters(m_patchModelSolverParameters, version);
}

// Rebuilds m_focalLengthData from the stored mode and maps. Static mode keeps the first map entry
// (save writes it under key 0), or 2500 when the map is empty, and drops any varying entries.
// Varying mode starts estimation over the current keyframes, then overwrites the value and fixed
// flag of each keyframe the maps name, checking each key first. Any other mode value becomes
// NO_FOCAL_LENGTH_ESTIMATION.
void MienForgeImpl::loadFocalLengths(std::int32_t mode, std::map<int, float> const& focalLengths,
                                     std::map<int, bool> const& fixedFocalLengths)
{
    if (mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
        m_focalLengthData.m_mode = mode;
        m_focalLengthData.m_staticFocalLength =
            focalLengths.empty() ? DEFAULT_STATIC_FOCAL_LENGTH : focalLengths.begin()->second;
        m_focalLengthData.m_varyingFocalLengths.clear();
    } else if (mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
        // Needs m_keyframes already read, since estimation is set up over keyframes(); the third
        // argument passed is 1.0f.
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
}

// Writes the whole object, through save, with the string archive helper.
std::string MienForgeImpl::serialize() const
{
    return utils::serializeToString(*this);
}

// Replaces this object with a fresh fitter on the same camera input and data path, then reads the
// text into it. A full read returns true. A false result resets again and returns false. Any
// exception resets and is rethrown, so no field from a failed text stays behind.
bool MienForgeImpl::deserialize(std::string const& text)
{
    MienForgeCameraInputI const& cameraInput = *m_cameraInput;
    // Copied by value because the assignment below replaces m_dataPath.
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

// The text save embeds for the identity arguments; currentLocalArgs does the same for the
// expression arguments.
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

// A non-empty text is read within the ranges of a fitted state, and whether that read succeeded is
// returned. An empty text gives a default storage sized from the current face model: its identity
// argument count, the identity patch model's count only when m_usePatches is set (otherwise 0),
// and the model's version number.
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

// Works like setArgs for the expression arguments, sized from the emotions model and never with
// patch arguments.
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
