// The face model of a face tracker as the tracking pipeline and its inlier test see it.
#pragma once

namespace wn::geo {
class Geo;
}

namespace mw::model {
class MFModel;
class PatchModel;
struct HModelOptions;
} // namespace mw::model

namespace mw::solver {

class SolverFaceModelI {
public:
    virtual ~SolverFaceModelI() = default;

    // The expression model.
    virtual model::MFModel const& mods() const = 0;
    // The expression patch model.
    virtual model::PatchModel const& patchModel() const = 0;
    // The face the surface points index: the one the tracked features are lifted onto.
    virtual wn::geo::Geo const& modelGeometry() const = 0;
    virtual bool blinkingLocked() const = 0;
    virtual bool neckMovementLocked() const = 0;
    virtual float rigidity() const = 0;
    virtual float blinkingRigidity() const = 0;
    virtual float neckMovementRigidity() const = 0;
    // The argument options of mods(), which the tracking pipeline copies for each frame.
    virtual model::HModelOptions const& options() const = 0;
};

} // namespace mw::solver
