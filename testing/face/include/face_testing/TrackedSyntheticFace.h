// The synthetic face as a face tracker's solver model: its expression model over the neutral face, a
// 2 × 2 grid of patches, and one rigidity for every argument group.
#pragma once

#include "face_testing/SyntheticFace.h"
#include "face_testing/SyntheticFacePatches.h"
#include "mw/model/PatchModel.h"
#include "mw/solver/SolverFaceModelI.h"

namespace face_testing {

class TrackedSyntheticFace : public mw::solver::SolverFaceModelI {
public:
    // The face is referred to and must outlive this model.
    TrackedSyntheticFace(SyntheticFace const& face, float rigidity);

    mw::model::MFModel const& mods() const override { return face.expressionModel(); }
    mw::model::PatchModel const& patchModel() const override { return patchModel_; }
    wn::geo::Geo const& modelGeometry() const override { return face.geo(); }
    bool blinkingLocked() const override { return false; }
    bool neckMovementLocked() const override { return false; }
    float rigidity() const override { return rigidity_; }
    float blinkingRigidity() const override { return rigidity_; }
    float neckMovementRigidity() const override { return rigidity_; }
    mw::model::HModelOptions const& options() const override { return face.expressionOptions(); }

    SyntheticFace const& face;
    SyntheticFacePatches patches;

private:
    mw::model::PatchModel patchModel_;
    float rigidity_;
};

} // namespace face_testing
