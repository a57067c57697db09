// The ranges of the face fitter's and the face tracker's settings, in one table that their setters and
// their state readers share: a text never brings back a value a setter would refuse. Each range is
// closed; NaN lies outside every one. The face-model arguments their state texts store are held to the
// limits their writers keep, and a scale to what keeps the face at those limits finite.
#pragma once

#include "mw/FaceModel.h"
#include "mw/model/ModelReach.h"
#include "mw/model/PatchModel.h"
#include "mw/pt/ModelArgsAnimatedStorage.h"
#include "wn/Exceptions.h"

#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace wn::detail::face_ranges {

struct Range {
    char const* name; // as a refused state text names it
    double min;
    double max;

    bool holds(double value) const { return min <= value && value <= max; }
};

// Every rigidity: the setters' bounds, which the headers state.
inline constexpr Range RIGIDITY{"rigidity", 0.001f, 1000.0f};
// Above this a shape rigidity weighs in the patch solve as this.
inline constexpr float PATCH_RIGIDITY_CAP = 25.0f;

// The two weights of the patch solve that the face fitter's shape rigidity sets.
inline double patchRegularizationFor(float shapeRigidity)
{
    return 5.1e-7 * std::pow(3.47682116, std::min(static_cast<double>(shapeRigidity), double(PATCH_RIGIDITY_CAP)));
}

inline double patchOverlapWeightFor(float shapeRigidity)
{
    return 0.01943416 * std::pow(1.80610609, std::min(static_cast<double>(shapeRigidity), double(PATCH_RIGIDITY_CAP)));
}

// What the shape rigidity's range gives them. The defaults (1e-5 and 0.08) lie inside.
inline Range patchRegularization()
{
    return {"patch regularization", patchRegularizationFor(float(RIGIDITY.min)),
            patchRegularizationFor(PATCH_RIGIDITY_CAP)};
}

inline Range patchOverlapWeight()
{
    return {"patch overlap weight", patchOverlapWeightFor(float(RIGIDITY.min)),
            patchOverlapWeightFor(PATCH_RIGIDITY_CAP)};
}

// The pins' factor and the ray-point weight have no setter: the pins' factor is held to the rigidities'
// span (zero or less would drop or invert every pin), the ray-point weight may also be 0, its default.
inline constexpr Range PATCH_PIN_WEIGHT{"patch pin weight", RIGIDITY.min, RIGIDITY.max};
inline constexpr Range PATCH_RAY_POINT_WEIGHT{"patch ray-point weight", 0.0, RIGIDITY.max};

// Each channel of a face-texture colour: linear RGB from black to white.
inline constexpr Range TEXTURE_COLOR_CHANNEL{"texture colour", 0.0, 1.0};

inline bool colorsInRange(std::vector<glm::vec3> const& colors)
{
    return std::all_of(colors.begin(), colors.end(), [](glm::vec3 const& color) {
        return TEXTURE_COLOR_CHANNEL.holds(color.r) && TEXTURE_COLOR_CHANNEL.holds(color.g) &&
            TEXTURE_COLOR_CHANNEL.holds(color.b);
    });
}

// The face fitter's identity and expressions come from its solve alone, within the solver's bounds; their
// patch arguments from the regularised patch solve, which has none.
inline constexpr mw::pt::ArgumentLimits FITTED_ARGUMENTS{mw::model::MAX_SOLVED_ARGUMENT,
                                                         mw::model::MAX_UNRANGED_ARGUMENT};
// The face tracker's expressions: merging a track's two passes may bend solved values past the bounds.
inline constexpr mw::pt::ArgumentLimits TRACKED_ARGUMENTS{mw::model::MAX_UNRANGED_ARGUMENT,
                                                          mw::model::MAX_UNRANGED_ARGUMENT};

// How far a face of the products reaches with every argument at the limit its writers keep, from the
// reaches of its model's parts at scale 1 (mw::FaceModel::reaches). The fitter's face: the model's mesh,
// identity, expressions and identity patches, all at `scale`.
inline double fittedFaceReach(mw::FaceReaches const& parts, double scale)
{
    return std::abs(scale) *
        (parts.mesh + FITTED_ARGUMENTS.global * (parts.identity + parts.expressions) +
         FITTED_ARGUMENTS.patch * parts.identityPatches);
}

// The tracker's face: the host's face, whose largest coordinate is `input`, at `scale`; the expressions
// at the model's scale and the expression patches at the scale of their own model.
inline double trackedFaceReach(mw::FaceReaches const& parts, double input, double scale, double modelScale,
                               double patchScale)
{
    return std::abs(scale) * input + std::abs(modelScale) * TRACKED_ARGUMENTS.global * parts.expressions +
        std::abs(patchScale) * TRACKED_ARGUMENTS.patch * parts.expressionPatches;
}

// Whether a face of this reach keeps every value computed from it finite (mw/model/ModelReach.h).
inline bool faceReachFits(double reach)
{
    return reach <= mw::model::MAX_FINITE_COORDINATE;
}

// A state text whose scale takes the face beyond that is refused.
inline void requireStoredScaleFitsFace(bool fits, unsigned version)
{
    if (!fits) {
        throw exceptions::SerializationException(
            version, "the scale takes the face with its arguments at their limits beyond 1.15e9");
    }
}

// A state text holding a value outside its range is refused.
inline void requireStored(Range const& range, double value, unsigned version)
{
    if (!range.holds(value)) {
        throw exceptions::SerializationException(version, std::string("the ") + range.name + " is out of range");
    }
}

// Every rigidity a state text holds.
inline void requireStoredRigidities(std::initializer_list<float> rigidities, unsigned version)
{
    for (float rigidity : rigidities) {
        requireStored(RIGIDITY, rigidity, version);
    }
}

// The four stored weights of the patch solve (the fifth is never stored).
inline void requireStoredPatchParameters(mw::model::PatchModelSolverParameters const& parameters, unsigned version)
{
    requireStored(patchRegularization(), parameters.regularization, version);
    requireStored(patchOverlapWeight(), parameters.overlapWeight, version);
    requireStored(PATCH_PIN_WEIGHT, parameters.pinWeight, version);
    requireStored(PATCH_RAY_POINT_WEIGHT, parameters.rayPointWeight, version);
}

} // namespace wn::detail::face_ranges
