// The stand-by stubs, which refuse every call, and the binding of the proxies for one lifetime.
#include "components/Proxies.h"

namespace components {

namespace {

// Declared noreturn, so the stub methods below that return values need no return statement after
// calling it.
[[noreturn]] void refuse(const char* stubClass)
{
    throw CantCallMethodFromInvalidStub(stubClass);
}

} // namespace

// The message carries the stub's class name, so a failure shows which kind of input was called
// while no real target was bound.
CantCallMethodFromInvalidStub::CantCallMethodFromInvalidStub(const std::string& stubClass)
    : utils::Exception("Can't call  method from class " + stubClass)
{}

// Like every stub method that follows, this ignores its arguments and throws through refuse. The
// stub only stands in as a proxy target, so any call through an unbound proxy fails loudly instead
// of returning a value.
std::optional<corvane::wn::Geo> InvalidGeoInput::geo()
{
    refuse(className);
}

utils::Dimensions InvalidTrackerCameraInput::imageSize()
{
    refuse(className);
}
math::Mat4F InvalidTrackerCameraInput::projection(utils::Frame)
{
    refuse(className);
}
math::Mat4F InvalidTrackerCameraInput::view(utils::Frame)
{
    refuse(className);
}

utils::Frame InvalidImageInput::firstFrame()
{
    refuse(className);
}
utils::Frame InvalidImageInput::lastFrame()
{
    refuse(className);
}
std::optional<utils::Hash> InvalidImageInput::hash(utils::Frame)
{
    refuse(className);
}
std::optional<corvane::wn::Image> InvalidImageInput::load(utils::Frame)
{
    refuse(className);
}

// The lifetime argument is ignored like the frame; the call throws before anything could be tied
// to it.
std::optional<corvane::wn::LoadedMask> InvalidMask2DInput::load(utils::Frame, const utils::Lifetime&)
{
    refuse(className);
}

std::vector<utils::Frame> InvalidResultsStorage::trackframes()
{
    refuse(className);
}
bool InvalidResultsStorage::hasTrackframes()
{
    refuse(className);
}
corvane::wn::TrackframesRange InvalidResultsStorage::trackframesRange()
{
    refuse(className);
}
void InvalidResultsStorage::setDefaultModelMat(const math::Mat4F&)
{
    refuse(className);
}
math::Mat4F InvalidResultsStorage::getDefaultModelMat()
{
    refuse(className);
}
void InvalidResultsStorage::setModelMatAt(utils::Frame, const math::Mat4F&)
{
    refuse(className);
}
math::Mat4F InvalidResultsStorage::modelMatAt(utils::Frame)
{
    refuse(className);
}
corvane::wn::FocalLengthEstimationMode InvalidResultsStorage::focalLengthMode()
{
    refuse(className);
}
void InvalidResultsStorage::setCameraFocalLengthMode()
{
    refuse(className);
}
void InvalidResultsStorage::setStaticFocalLengthMode(corvane::wn::PixelFocalLength)
{
    refuse(className);
}
void InvalidResultsStorage::setZoomFocalLengthMode(corvane::wn::PixelFocalLength)
{
    refuse(className);
}
void InvalidResultsStorage::setDefaultZoomFocalLength(corvane::wn::PixelFocalLength)
{
    refuse(className);
}
corvane::wn::PixelFocalLength InvalidResultsStorage::getDefaultZoomFocalLength()
{
    refuse(className);
}
void InvalidResultsStorage::setZoomFocalLengthAt(utils::Frame, corvane::wn::PixelFocalLength)
{
    refuse(className);
}
corvane::wn::PixelFocalLength InvalidResultsStorage::zoomFocalLengthAt(utils::Frame)
{
    refuse(className);
}
void InvalidResultsStorage::setStaticFocalLength(corvane::wn::PixelFocalLength)
{
    refuse(className);
}
corvane::wn::PixelFocalLength InvalidResultsStorage::staticFocalLength()
{
    refuse(className);
}
void InvalidResultsStorage::removeTrackData(utils::Frame)
{
    refuse(className);
}
void InvalidResultsStorage::removeTrackData(utils::Frame, utils::Frame)
{
    refuse(className);
}

// Precondition: all five inputs must be non-null. They are checked before any proxy is retargeted,
// so an incomplete set throws and leaves every proxy as it was. The lifetime then gets a setup
// lambda, which points each proxy at its real input, and a teardown lambda.
void ProxyInputs::bind(const utils::Lifetime& lifetime, const TrackerInputs& inputs) const
{
    if (!inputs.geo || !inputs.camera || !inputs.images || !inputs.mask || !inputs.storage) {
        throw utils::NullReferenceException("Required value was null.");
    }
    lifetime.allocate(
        [&] {
            geo->setTarget(inputs.geo);
            camera->setTarget(inputs.camera);
            images->setTarget(inputs.images);
            mask->setTarget(inputs.mask);
            storage->setTarget(inputs.storage);
            // The returned proxies are what the teardown lambda receives, so it retargets the same
            // proxy objects bound here.
            return *this;
        },
        [](const ProxyInputs& proxies) {
            // Each proxy gets a new stub of its own kind. Once the teardown has run, any call
            // through a proxy throws CantCallMethodFromInvalidStub naming that stub's class.
            proxies.geo->setTarget(std::make_shared<InvalidGeoInput>());
            proxies.camera->setTarget(std::make_shared<InvalidTrackerCameraInput>());
            proxies.images->setTarget(std::make_shared<InvalidImageInput>());
            proxies.mask->setTarget(std::make_shared<InvalidMask2DInput>());
            proxies.storage->setTarget(std::make_shared<InvalidResultsStorage>());
        });
}

} // namespace components
