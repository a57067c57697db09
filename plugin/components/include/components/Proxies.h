// A long-lived tracker is built once over five forwarding proxies; for the span of one lifetime the
// proxies forward to the real inputs of the current call, and outside it to stand-by stubs that
// refuse every call.
#pragma once

#include "corvane/wn/ResultsStorage.h"
#include "corvane/wn/TrackerInputs.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <memory>
#include <string>

namespace components {

// An ordinary failure (the binding's callback guard absorbs it): "Can't call  method from class "
// and the qualified class name of the stub that was called, whatever the operation.
class CantCallMethodFromInvalidStub : public utils::Exception {
public:
    // stubClass is the qualified name of the refusing stub, the form the className constants below
    // hold.
    explicit CantCallMethodFromInvalidStub(const std::string& stubClass);
};

// Stand-by target of ProxyGeoInput: each ProxyInputs builds its geometry proxy over a fresh one,
// and bind swaps it in again when a lifetime ends.
class InvalidGeoInput final : public corvane::wn::GeoInput {
public:
    // The qualified name a refused call reports through CantCallMethodFromInvalidStub.
    static constexpr const char* className = "io.corvane.components.InvalidGeoInput";
    std::optional<corvane::wn::Geo> geo() override;
};

// Stand-by camera for ProxyTrackerCameraInput; it overrides every method of the interface, so no
// call can reach an unbound camera.
class InvalidTrackerCameraInput final : public corvane::wn::TrackerCameraInput {
public:
    static constexpr const char* className = "io.corvane.components.InvalidTrackerCameraInput";
    utils::Dimensions imageSize() override;
    math::Mat4F projection(utils::Frame frame) override;
    math::Mat4F view(utils::Frame frame) override;
};

// Stand-by image source; like the other stubs, it replaces the real input between bound lifetimes.
class InvalidImageInput final : public corvane::wn::ImageInput {
public:
    static constexpr const char* className = "io.corvane.components.InvalidImageInput";
    utils::Frame firstFrame() override;
    utils::Frame lastFrame() override;
    std::optional<utils::Hash> hash(utils::Frame frame) override;
    std::optional<corvane::wn::Image> load(utils::Frame frame) override;
};

// Stand-by mask source for ProxyMask2DInput, used outside a bound lifetime.
class InvalidMask2DInput final : public corvane::wn::Mask2DInput {
public:
    static constexpr const char* className = "io.corvane.components.InvalidMask2DInput";
    std::optional<corvane::wn::LoadedMask> load(utils::Frame frame, const utils::Lifetime& lifetime) override;
};

// Stand-by storage that mirrors every ResultsStorage method, reads and writes alike, so a tracker
// outside a bound lifetime can neither read nor record results.
class InvalidResultsStorage final : public corvane::wn::ResultsStorage {
public:
    static constexpr const char* className = "io.corvane.components.InvalidResultsStorage";
    std::vector<utils::Frame> trackframes() override;
    bool hasTrackframes() override;
    corvane::wn::TrackframesRange trackframesRange() override;
    void setDefaultModelMat(const math::Mat4F& model) override;
    math::Mat4F getDefaultModelMat() override;
    void setModelMatAt(utils::Frame frame, const math::Mat4F& model) override;
    math::Mat4F modelMatAt(utils::Frame frame) override;
    corvane::wn::FocalLengthEstimationMode focalLengthMode() override;
    void setCameraFocalLengthMode() override;
    void setStaticFocalLengthMode(corvane::wn::PixelFocalLength focalLength) override;
    void setZoomFocalLengthMode(corvane::wn::PixelFocalLength defaultFocalLength) override;
    void setDefaultZoomFocalLength(corvane::wn::PixelFocalLength focalLength) override;
    corvane::wn::PixelFocalLength getDefaultZoomFocalLength() override;
    void setZoomFocalLengthAt(utils::Frame frame, corvane::wn::PixelFocalLength focalLength) override;
    corvane::wn::PixelFocalLength zoomFocalLengthAt(utils::Frame frame) override;
    void setStaticFocalLength(corvane::wn::PixelFocalLength focalLength) override;
    corvane::wn::PixelFocalLength staticFocalLength() override;
    void removeTrackData(utils::Frame frame) override;
    void removeTrackData(utils::Frame from, utils::Frame to) override;
};

// The target of a proxy: never empty, replaced by plain assignment, read anew at every call.
template <class Interface>
class ProxyTarget {
public:
    // Takes the first target as it is given; in ProxyInputs this is always a freshly made stub,
    // never null.
    explicit ProxyTarget(std::shared_ptr<Interface> target) : target_(std::move(target)) {}

    // Replaces the target for every later call; a proxy keeps no copy of the old one.
    void setTarget(std::shared_ptr<Interface> target)
    {
        // Null is refused before the assignment, so a failed call leaves the previous target in
        // place. This keeps the never-empty rule that current() relies on.
        if (!target) {
            throw utils::NullReferenceException("Required value was null.");
        }
        target_ = std::move(target);
    }
    // Returns a reference to the held pointer, not a copy; it names the new target after the next
    // setTarget.
    const std::shared_ptr<Interface>& target() const { return target_; }

protected:
    // Dereferences target_ anew on each call, so every forwarded method reaches whichever target
    // was set last, stub or real input.
    Interface& current() const { return *target_; }

private:
    // Shared with whoever supplied it; the proxy keeps the target alive only while it is the
    // current one.
    std::shared_ptr<Interface> target_;
};

// Derives from both the interface and ProxyTarget; the inherited constructor takes the initial
// target. The tracker sees only the interface, so rebinding never touches the tracker itself.
class ProxyGeoInput final : public corvane::wn::GeoInput, public ProxyTarget<corvane::wn::GeoInput> {
public:
    using ProxyTarget::ProxyTarget;
    std::optional<corvane::wn::Geo> geo() override { return current().geo(); }
};

// Forwards size, projection and view unchanged to the current camera; the frame argument passes
// through as given.
class ProxyTrackerCameraInput final : public corvane::wn::TrackerCameraInput,
                                      public ProxyTarget<corvane::wn::TrackerCameraInput> {
public:
    using ProxyTarget::ProxyTarget;
    utils::Dimensions imageSize() override { return current().imageSize(); }
    math::Mat4F projection(utils::Frame frame) override { return current().projection(frame); }
    math::Mat4F view(utils::Frame frame) override { return current().view(frame); }
};

// Every query, the frame range included, goes to the current image source, so the range can differ
// from one bound lifetime to the next.
class ProxyImageInput final : public corvane::wn::ImageInput, public ProxyTarget<corvane::wn::ImageInput> {
public:
    using ProxyTarget::ProxyTarget;
    utils::Frame firstFrame() override { return current().firstFrame(); }
    utils::Frame lastFrame() override { return current().lastFrame(); }
    std::optional<utils::Hash> hash(utils::Frame frame) override { return current().hash(frame); }
    std::optional<corvane::wn::Image> load(utils::Frame frame) override { return current().load(frame); }
};

class ProxyMask2DInput final : public corvane::wn::Mask2DInput, public ProxyTarget<corvane::wn::Mask2DInput> {
public:
    using ProxyTarget::ProxyTarget;
    // The caller's lifetime is passed through unchanged, so the loaded mask belongs to that
    // caller's lifetime, not to the binding.
    std::optional<corvane::wn::LoadedMask> load(utils::Frame frame, const utils::Lifetime& lifetime) override
    {
        return current().load(frame, lifetime);
    }
};

// Forwards each getter and setter to the current storage; writes made during a bound lifetime land
// in that call's storage, and writes after it reach the stub.
class ProxyResultsStorage final : public corvane::wn::ResultsStorage, public ProxyTarget<corvane::wn::ResultsStorage> {
public:
    using ProxyTarget::ProxyTarget;
    std::vector<utils::Frame> trackframes() override { return current().trackframes(); }
    bool hasTrackframes() override { return current().hasTrackframes(); }
    corvane::wn::TrackframesRange trackframesRange() override { return current().trackframesRange(); }
    void setDefaultModelMat(const math::Mat4F& model) override { current().setDefaultModelMat(model); }
    math::Mat4F getDefaultModelMat() override { return current().getDefaultModelMat(); }
    void setModelMatAt(utils::Frame frame, const math::Mat4F& model) override { current().setModelMatAt(frame, model); }
    math::Mat4F modelMatAt(utils::Frame frame) override { return current().modelMatAt(frame); }
    corvane::wn::FocalLengthEstimationMode focalLengthMode() override { return current().focalLengthMode(); }
    void setCameraFocalLengthMode() override { current().setCameraFocalLengthMode(); }
    // Multi-line forwarders behave the same as the one-line ones: same arguments, same target,
    // nothing kept.
    void setStaticFocalLengthMode(corvane::wn::PixelFocalLength focalLength) override
    {
        current().setStaticFocalLengthMode(focalLength);
    }
    void setZoomFocalLengthMode(corvane::wn::PixelFocalLength defaultFocalLength) override
    {
        current().setZoomFocalLengthMode(defaultFocalLength);
    }
    void setDefaultZoomFocalLength(corvane::wn::PixelFocalLength focalLength) override
    {
        current().setDefaultZoomFocalLength(focalLength);
    }
    corvane::wn::PixelFocalLength getDefaultZoomFocalLength() override { return current().getDefaultZoomFocalLength(); }
    void setZoomFocalLengthAt(utils::Frame frame, corvane::wn::PixelFocalLength focalLength) override
    {
        current().setZoomFocalLengthAt(frame, focalLength);
    }
    corvane::wn::PixelFocalLength zoomFocalLengthAt(utils::Frame frame) override
    {
        return current().zoomFocalLengthAt(frame);
    }
    void setStaticFocalLength(corvane::wn::PixelFocalLength focalLength) override
    {
        current().setStaticFocalLength(focalLength);
    }
    corvane::wn::PixelFocalLength staticFocalLength() override { return current().staticFocalLength(); }
    // The single-frame and range overloads are forwarded separately, so each reaches the matching
    // overload of the target.
    void removeTrackData(utils::Frame frame) override { current().removeTrackData(frame); }
    void removeTrackData(utils::Frame from, utils::Frame to) override { current().removeTrackData(from, to); }
};

// The five real inputs of one call.
struct TrackerInputs {
    // bind requires every member to be non-null; a null member is a null-reference error, and
    // nothing is bound.
    std::shared_ptr<corvane::wn::GeoInput> geo;
    std::shared_ptr<corvane::wn::TrackerCameraInput> camera;
    std::shared_ptr<corvane::wn::ImageInput> images;
    std::shared_ptr<corvane::wn::Mask2DInput> mask;
    std::shared_ptr<corvane::wn::ResultsStorage> storage;
};

// The five proxies of a long-lived tracker, each made over a fresh stub.
struct ProxyInputs {
    // Default member initialisers give every ProxyInputs its own stubs, not shared ones, so a
    // tracker built on them refuses calls until bind points the proxies at real inputs.
    std::shared_ptr<ProxyGeoInput> geo = std::make_shared<ProxyGeoInput>(std::make_shared<InvalidGeoInput>());
    std::shared_ptr<ProxyTrackerCameraInput> camera =
        std::make_shared<ProxyTrackerCameraInput>(std::make_shared<InvalidTrackerCameraInput>());
    // Images and mask also start on stubs; bind rebinds them third and fourth, after geometry and
    // camera.
    std::shared_ptr<ProxyImageInput> images = std::make_shared<ProxyImageInput>(std::make_shared<InvalidImageInput>());
    std::shared_ptr<ProxyMask2DInput> mask = std::make_shared<ProxyMask2DInput>(std::make_shared<InvalidMask2DInput>());
    // Storage is rebound last, both when bound and when the lifetime ends.
    std::shared_ptr<ProxyResultsStorage> storage =
        std::make_shared<ProxyResultsStorage>(std::make_shared<InvalidResultsStorage>());

    // Points the proxies at `inputs` now (geometry, camera, images, mask, storage) and back at fresh
    // stubs, in the same order, when `lifetime` terminates. A missing input is a null-reference
    // error and binds nothing.
    void bind(const utils::Lifetime& lifetime, const TrackerInputs& inputs) const;
};

} // namespace components
