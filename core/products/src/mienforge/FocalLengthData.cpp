// The focal-length bookkeeping of the face fitter.
#include "wn/detail/FocalLengthData.h"

#include "MienForgeChecks.h"
#include "wn/Exceptions.h"
#include "wn/MienForge.h"
#include "wn/detail/TrackerCamera.h"
#include "wn/math/Projection.h"

#include <algorithm>

namespace wn::detail {

using namespace mienforge_checks;

// In varying mode the frame's own key is used, and a frame without a key goes to the require
// check; static mode uses the single value, and any other mode returns the projection unchanged.
glm::mat4 FocalLengthData::applyFocalLength(glm::mat4 const& projection, int frame) const
{
    if (m_mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
        checkVaryingFocalLengthKey(frame);
        return math::setFocalLength(projection, m_varyingFocalLengths.at(frame).focalLength);
    }
    if (m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
        return math::setFocalLength(projection, m_staticFocalLength);
    }
    return projection;
}

float FocalLengthData::staticFocalLength() const
{
    // Readable only in static mode; any other mode goes to require with STATIC_FOCAL_LENGTH.
    require(m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH, STATIC_FOCAL_LENGTH);
    return m_staticFocalLength;
}

void FocalLengthData::setStaticFocalLength(float focalLength)
{
    require(m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH, SET_STATIC_FOCAL_LENGTH);
    m_staticFocalLength = focalLength;
}

void FocalLengthData::checkVaryingFocalLengthKey(int frame) const
{
    require(m_mode == MienForge::ESTIMATE_VARYING_FOCAL_LENGTH, VARYING_FOCAL_LENGTH_MODE);
    require(m_varyingFocalLengths.count(frame) != 0, VARYING_FOCAL_LENGTH_KEY);
}

void FocalLengthData::insertDefaultVaryingFL(int frame, float focalLength)
{
    // try_emplace keeps a value already at that frame, so switching to varying mode again does not
    // overwrite earlier keys; a new key starts with the false flag.
    m_varyingFocalLengths.try_emplace(frame, VaryingFocalLength{focalLength, false});
}

void FocalLengthData::setVaryingFocalLengthEstimation(MienForgeCameraInputI const* cameraInput,
                                                      std::vector<int> const& keyframes,
                                                      std::optional<float> focalLength)
{
    // The previous mode is read before it is overwritten. Coming from static mode, each keyframe
    // starts at the static value; otherwise it starts at the given length, or at the camera's
    // length at that frame, and cameraInput is dereferenced only in that last case.
    const std::int32_t previousMode = m_mode;
    m_mode = MienForge::ESTIMATE_VARYING_FOCAL_LENGTH;
    for (int frame : keyframes) {
        if (previousMode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
            insertDefaultVaryingFL(frame, m_staticFocalLength);
        } else {
            insertDefaultVaryingFL(frame,
                                   focalLength ? *focalLength : math::getFocalLength(cameraInput->projection(frame)));
        }
    }
}

bool FocalLengthData::projectsAt(MienForgeCameraInputI const& cameraInput, std::vector<int> const& keyframes) const
{
    // An unusable static value fails at once; modes other than static and varying project as they
    // are.
    if (m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH && !usableFocalLength(m_staticFocalLength)) {
        return false;
    }
    if (m_mode != MienForge::ESTIMATE_STATIC_FOCAL_LENGTH && m_mode != MienForge::ESTIMATE_VARYING_FOCAL_LENGTH) {
        return true;
    }
    // An empty keyframe list passes, since std::all_of of nothing is true; in varying mode each
    // keyframe must hold a key.
    return std::all_of(keyframes.begin(), keyframes.end(), [&](int frame) {
        const glm::mat4 projection = cameraInput.projection(frame);
        if (m_mode == MienForge::ESTIMATE_STATIC_FOCAL_LENGTH) {
            return focalLengthProjects(projection, m_staticFocalLength);
        }
        checkVaryingFocalLengthKey(frame);
        return focalLengthProjects(projection, m_varyingFocalLengths.at(frame).focalLength);
    });
}

} // namespace wn::detail
