// The face tracker's face model as the tracking pipeline sees it: the expression model, its patch model
// and the host's face, with the tracker's locks and rigidities as they were when the snapshot was taken.
#pragma once

#include "mw/FaceModel.h"
#include "mw/solver/SolverFaceModelI.h"
#include "wn/geo/Geo.h"

namespace wn::detail {

class MienWatchSolverModel : public mw::solver::SolverFaceModelI {
public:
    // The face model must outlive the snapshot (the face-model cache keeps it). `face` is the host's face
    // as the tracker scales it: the features of a run are lifted onto it, so their surface points name
    // points of that face and not of the face model's own mesh, which lacks the host's identity.
    MienWatchSolverModel(mw::FaceModel const& faceModel, geo::Geo face, bool blinkingLocked, bool neckMovementLocked,
                         float rigidity, float blinkingRigidity, float neckMovementRigidity);

    mw::model::MFModel const& mods() const override { return m_faceModel.emotionsMods().model; }
    mw::model::PatchModel const& patchModel() const override { return m_faceModel.expressionPatchModel(); }
    geo::Geo const& modelGeometry() const override { return m_face; }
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
    geo::Geo m_face;
    bool m_blinkingLocked;
    bool m_neckMovementLocked;
    float m_rigidity;
    float m_blinkingRigidity;
    float m_neckMovementRigidity;
};

} // namespace wn::detail
