// The tracker's camera inputs: the effect's custom camera, the composition's active camera, one camera
// layer, and the default camera of a composition without one. An input keeps identities only: every
// call opens its own suites scope, finds the effect, its layer and composition and the camera layer
// again, reads the host's values at the frame's time and releases everything before it returns, so an
// input may outlive the command that made it. Nothing is cached between calls.
//
// A frame f is read at the effect layer's time f × the composition's frame duration, unrounded, on
// every stream (a camera layer's streams too). W, H and a are the pixel size and pixel aspect of the
// effect's composition; the projection is math::projectMat(k, W, H, a) with the focal length W·k
// pixels, and the view is the inverse of the camera-to-world matrix C. A layer, composition item or
// effect that can no longer be found is an illegal-state error naming its id.
#pragma once

#include "ae/SuitesProvider.h"
#include "ae/Time.h"
#include "ae/aegp/Layer.h"
#include "corvane/wn/TrackerInputs.h"
#include "framework/effect/AEGPEffect.h"

#include <memory>

namespace ae::aegp {
class Comp;
}

namespace components::camera {

// Gives each public call its own lifetime and suites; the lifetime ends on every way out.
class ScopedTrackerCameraInput : public corvane::wn::TrackerCameraInput {
public:
    utils::Dimensions imageSize() final;
    math::Mat4F projection(utils::Frame frame) final;
    math::Mat4F view(utils::Frame frame) final;

protected:
    virtual utils::Dimensions imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) = 0;
    virtual math::Mat4F projection(utils::Frame frame, const ae::SuitesProvider& suites,
                                   const utils::Lifetime& lifetime) = 0;
    virtual math::Mat4F view(utils::Frame frame, const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) = 0;
};

// The effect's own camera: k = the focal length of the lens in force ("Fixed" as it stands, or "Zoom"
// at the frame) ÷ the horizontal film size; C = T · R from the pose rows at the frame. Once the effect
// is gone, the matrices fail with framework::effect::InstanceGoneException.
class CustomCameraInput final : public ScopedTrackerCameraInput {
public:
    CustomCameraInput(framework::effect::AEGPEffectConstructorArgs effect, ae::aegp::Layer::ID layerID)
        : effect_(std::move(effect)), layerID_(layerID)
    {}

    // The scoped calls of the base; the overloads below would hide them.
    using ScopedTrackerCameraInput::imageSize;
    using ScopedTrackerCameraInput::projection;
    using ScopedTrackerCameraInput::view;

private:
    utils::Dimensions imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;
    math::Mat4F projection(utils::Frame frame, const ae::SuitesProvider& suites,
                           const utils::Lifetime& lifetime) override;
    math::Mat4F view(utils::Frame frame, const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;

    framework::effect::AEGPEffectConstructorArgs effect_;
    ae::aegp::Layer::ID layerID_;
};

// One camera layer: k = its zoom at the frame ÷ W; C = T · L · O · R from its own transform (no
// parent), where L turns it towards its point of interest when it is set to. A point of interest at
// the camera or straight above or below it gives no direction: L is then the identity.
class LayerCameraInput final : public ScopedTrackerCameraInput {
public:
    LayerCameraInput(ae::aegp::Layer::ID layerID, ae::aegp::Layer::ID cameraID) : layerID_(layerID), cameraID_(cameraID)
    {}

    // The scoped calls of the base; the overloads below would hide them.
    using ScopedTrackerCameraInput::imageSize;
    using ScopedTrackerCameraInput::projection;
    using ScopedTrackerCameraInput::view;

private:
    utils::Dimensions imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;
    math::Mat4F projection(utils::Frame frame, const ae::SuitesProvider& suites,
                           const utils::Lifetime& lifetime) override;
    math::Mat4F view(utils::Frame frame, const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;

    ae::aegp::Layer::ID layerID_;
    ae::aegp::Layer::ID cameraID_;
};

// The camera a composition without an active camera implies: centred on it, unrotated, at the
// distance at which the focal length on the film spans its width; the frame plays no part.
class DefaultCameraInput final : public ScopedTrackerCameraInput {
public:
    explicit DefaultCameraInput(ae::aegp::Layer::ID layerID, float filmSize = 36.0f, float focalLength = 50.0f)
        : layerID_(layerID), filmSize_(filmSize), focalLength_(focalLength)
    {}

    // The scoped calls of the base; the overloads below would hide them.
    using ScopedTrackerCameraInput::imageSize;
    using ScopedTrackerCameraInput::projection;
    using ScopedTrackerCameraInput::view;

private:
    utils::Dimensions imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;
    math::Mat4F projection(utils::Frame frame, const ae::SuitesProvider& suites,
                           const utils::Lifetime& lifetime) override;
    math::Mat4F view(utils::Frame frame, const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;

    ae::aegp::Layer::ID layerID_;
    float filmSize_;
    float focalLength_;
};

// Whatever camera layer is active at each frame, chosen again on every call (the default camera when
// none is); the image size is the choice at frame 0.
class ActiveCameraInput final : public ScopedTrackerCameraInput {
public:
    explicit ActiveCameraInput(ae::aegp::Layer::ID layerID) : layerID_(layerID) {}

    // The scoped calls of the base; the overloads below would hide them.
    using ScopedTrackerCameraInput::imageSize;
    using ScopedTrackerCameraInput::projection;
    using ScopedTrackerCameraInput::view;

private:
    utils::Dimensions imageSize(const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;
    math::Mat4F projection(utils::Frame frame, const ae::SuitesProvider& suites,
                           const utils::Lifetime& lifetime) override;
    math::Mat4F view(utils::Frame frame, const ae::SuitesProvider& suites, const utils::Lifetime& lifetime) override;

    // The input that answers for the frame; its own public calls open a nested scope.
    std::shared_ptr<ScopedTrackerCameraInput> getActiveCameraInput(utils::Frame frame, const ae::SuitesProvider& suites,
                                                                   const utils::Lifetime& lifetime);

    ae::aegp::Layer::ID layerID_;
};

// The topmost camera layer whose video is on and whose span holds the composition frame of `time`
// (the in frame, rounded down, counts; the out frame, rounded up, does not), or null.
std::shared_ptr<ae::aegp::Layer> getActiveCameraLayer(ae::aegp::Comp& comp, const ae::CompTime& time);

} // namespace components::camera
