// The face tracker's face model as the tracking pipeline sees it: the expression model, its patch model
// and mesh, with the tracker's locks and rigidities as they were when the snapshot was taken.
#pragma once

#include "mw/FaceModel.h"
#include "mw/solver/SolverFaceModelI.h"

namespace wn::detail {

class MienWatchSolverModel : public mw::solver::SolverFaceModelI {
public:
    // The face model must outlive the snapshot (the face-model cache keeps it).
    MienWatchSolverModel(mw::FaceModel const& faceModel, bool blinkingLocked, bool neckMovementLocked, float rigidity,
                         float blinkingRigidity, float neckMovementRigidity);

    mw::model::MFModel const& mods() const override { return m_faceModel.emotionsMods().model; }
    mw::model::PatchModel const& patchModel() const override { return m_faceModel.expressionPatchModel(); }
    geo::Geo const& modelGeometry() const override { return m_faceModel.geo(); }
    bool blinkingLocked() const override { return m_blinkingLocked; }
    bool neckMovementLocked() const override { return m_neckMovementLocked; }
    // The rigidities within the tracker's bounds: a restored state may bring values its setters refuse.
    float rigidity() const override;
    float blinkingRigidity() const override;
    float neckMovementRigidity() const override;
    // The options the tracking pipeline sets up each frame's expression from.
    mw::model::HModelOptions const& options() const override { return m_faceModel.emotionsMods().trackingOptions; }

private:
    mw::FaceModel const& m_faceModel;
    bool m_blinkingLocked;
    bool m_neckMovementLocked;
    float m_rigidity;
    float m_blinkingRigidity;
    float m_neckMovementRigidity;
};

} // namespace wn::detail
