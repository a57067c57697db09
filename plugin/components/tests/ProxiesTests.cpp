// Forwarding proxies bound to real inputs for a lifetime, and the stubs that stand in outside it.
#include "HostFixture.h"

#include "components/Proxies.h"

#include "corvane/wn/GeoCreation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace components;
using corvane::wn::PixelFocalLength;
using utils::Frame;

// Inputs that note every call with its arguments and answer from a seed, so two sets answer apart;
// some answers are none.
struct Calls {
    // Each entry is the text of one call with its arguments, kept in call order across all five
    // inputs of a set; the forwarding check clears it before each run and compares whole lists, so
    // a missing, extra or reordered call shows.
    std::vector<std::string> seen;
    void note(std::string call) { seen.push_back(std::move(call)); }
};

// Fills the sixteen entries with seed, seed+1, … seed+15; seed 4 gives 4 to 19. Different seeds
// therefore give different matrices, so answers from two sets of inputs can be told apart.
math::Mat4F matrix(float seed)
{
    std::array<float, 16> a{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = seed + static_cast<float>(i);
    }
    return math::Mat4F(a);
}

// Gives the frame number as text, e.g. Frame{6} gives "6". Call notes and operation answers both
// use it.
std::string text(Frame f)
{
    return std::to_string(f.frame);
}

struct RecordingGeo : corvane::wn::GeoInput {
    RecordingGeo(Calls& calls, bool none) : calls(calls), none(none) {}
    // Ends the lifetime that the cube was created on, when the geo input goes away.
    ~RecordingGeo() override { lifetime.terminate(); }
    std::optional<corvane::wn::Geo> geo() override
    {
        calls.note("geo");
        // With none set, the geo operation answers "none". Otherwise it answers the cube's
        // geometry hash, so the two bindings in the forwarding test cover both branches.
        return none ? std::nullopt : std::optional(cube);
    }
    Calls& calls;
    bool none;
    // Declared before cube, so it is constructed first; the cube's initializer needs
    // lifetime.lifetime() to be ready.
    utils::LifetimeDefinition lifetime;
    corvane::wn::Geo cube =
        corvane::wn::createCube(1, 1, 1, 1, 1, 1, utils::Hash{5}, utils::Hash{6}, lifetime.lifetime());
};

struct RecordingCamera : corvane::wn::TrackerCameraInput {
    RecordingCamera(Calls& calls, float seed) : calls(calls), seed(seed) {}
    utils::Dimensions imageSize() override
    {
        calls.note("imageSize");
        // Width is the seed and height is always 7, so seed 4 answers 4×7.
        return {static_cast<std::int32_t>(seed), 7};
    }
    math::Mat4F projection(Frame f) override
    {
        calls.note("projection " + text(f));
        // Projection grows with seed plus frame and view shrinks by the same amount, so a proxy
        // that swapped the two would answer differently.
        return matrix(seed + static_cast<float>(f.frame));
    }
    math::Mat4F view(Frame f) override
    {
        calls.note("view " + text(f));
        return matrix(-seed - static_cast<float>(f.frame));
    }
    Calls& calls;
    float seed;
};

struct RecordingImages : corvane::wn::ImageInput {
    RecordingImages(Calls& calls, std::int32_t seed) : calls(calls), seed(seed) {}
    Frame firstFrame() override
    {
        calls.note("firstFrame");
        // With seed 9, firstFrame answers 9 and lastFrame answers 19.
        return Frame{seed};
    }
    Frame lastFrame() override
    {
        calls.note("lastFrame");
        return Frame{seed + 10};
    }
    // None for odd frames.
    std::optional<utils::Hash> hash(Frame f) override
    {
        calls.note("hash " + text(f));
        // Even frames hash seed+frame and odd frames answer none, so frames 6 and 7 in the
        // operation list cover both paths.
        return f.frame % 2 ? std::nullopt : std::optional(utils::Hash::of(seed + f.frame));
    }
    std::optional<corvane::wn::Image> load(Frame f) override
    {
        calls.note("load " + text(f));
        if (f.frame % 2) {
            return std::nullopt;
        }
        // The image width is the seed, which is what the load operation answers, e.g. "4" for the
        // first set.
        return corvane::wn::Image(wn_img3f_new(seed, 1));
    }
    Calls& calls;
    std::int32_t seed;
};

struct RecordingMask : corvane::wn::Mask2DInput {
    RecordingMask(Calls& calls, std::int32_t seed) : calls(calls), seed(seed) {}
    std::optional<corvane::wn::LoadedMask> load(Frame f, const utils::Lifetime& lifetime) override
    {
        // The note records whether the lifetime it received equals expected. A proxy that passed
        // any other lifetime would change the text and so fail the call-list comparison.
        calls.note("mask " + text(f) + (lifetime == expected ? " on the caller's lifetime" : " on another lifetime"));
        if (f.frame % 2) {
            return std::nullopt;
        }
        // The mask is created on the lifetime it was given.
        return corvane::wn::LoadedMask(seed, 2, lifetime);
    }
    Calls& calls;
    std::int32_t seed;
    // Starts out as the lifetime of a definition that exists only for this initializer.
    // expectEveryOperationForwarded replaces it with the caller's lifetime before use.
    utils::Lifetime expected = utils::LifetimeDefinition().lifetime();
};

struct RecordingStorage : corvane::wn::ResultsStorage {
    RecordingStorage(Calls& calls, float seed) : calls(calls), seed(seed) {}
    std::vector<Frame> trackframes() override
    {
        calls.note("trackframes");
        // Answers the seed as a frame, then 9; seed 4 gives "4 9 " through the operation.
        return {Frame{static_cast<std::int32_t>(seed)}, Frame{9}};
    }
    bool hasTrackframes() override
    {
        calls.note("hasTrackframes");
        // True only when the seed is above 2, so both seeds in these tests (4 and 9) answer true.
        return seed > 2;
    }
    corvane::wn::TrackframesRange trackframesRange() override
    {
        calls.note("trackframesRange");
        return {Frame{static_cast<std::int32_t>(seed)}, Frame{40}};
    }
    void setDefaultModelMat(const math::Mat4F& m) override { calls.note("setDefaultModelMat " + m.toString()); }
    math::Mat4F getDefaultModelMat() override
    {
        calls.note("getDefaultModelMat");
        return matrix(seed * 3);
    }
    void setModelMatAt(Frame f, const math::Mat4F& m) override
    {
        calls.note("setModelMatAt " + text(f) + " " + m.toString());
    }
    math::Mat4F modelMatAt(Frame f) override
    {
        calls.note("modelMatAt " + text(f));
        return matrix(seed * 5 + static_cast<float>(f.frame));
    }
    corvane::wn::FocalLengthEstimationMode focalLengthMode() override
    {
        calls.note("focalLengthMode");
        // ZOOM when the seed is above 2, otherwise STATIC; the operation answers the mode's
        // integer value.
        return seed > 2 ? corvane::wn::FocalLengthEstimationMode::ZOOM : corvane::wn::FocalLengthEstimationMode::STATIC;
    }
    void setCameraFocalLengthMode() override { calls.note("setCameraFocalLengthMode"); }
    void setStaticFocalLengthMode(PixelFocalLength p) override
    {
        calls.note("setStaticFocalLengthMode " + std::to_string(p.value));
    }
    void setZoomFocalLengthMode(PixelFocalLength p) override
    {
        calls.note("setZoomFocalLengthMode " + std::to_string(p.value));
    }
    void setDefaultZoomFocalLength(PixelFocalLength p) override
    {
        calls.note("setDefaultZoomFocalLength " + std::to_string(p.value));
    }
    PixelFocalLength getDefaultZoomFocalLength() override
    {
        calls.note("getDefaultZoomFocalLength");
        // Scaled answers tell the sets apart: seed 4 gives 400 here, 800 plus the frame for
        // zoomFocalLengthAt, and 1200 for staticFocalLength.
        return {seed * 100};
    }
    void setZoomFocalLengthAt(Frame f, PixelFocalLength p) override
    {
        calls.note("setZoomFocalLengthAt " + text(f) + " " + std::to_string(p.value));
    }
    PixelFocalLength zoomFocalLengthAt(Frame f) override
    {
        calls.note("zoomFocalLengthAt " + text(f));
        return {seed * 200 + static_cast<float>(f.frame)};
    }
    void setStaticFocalLength(PixelFocalLength p) override
    {
        calls.note("setStaticFocalLength " + std::to_string(p.value));
    }
    PixelFocalLength staticFocalLength() override
    {
        calls.note("staticFocalLength");
        return {seed * 300};
    }
    void removeTrackData(Frame f) override { calls.note("removeTrackData " + text(f)); }
    void removeTrackData(Frame from, Frame to) override
    {
        // Notes both bounds in argument order, so a proxy that swapped or dropped one would show,
        // e.g. "removeTrackData 3..11".
        calls.note("removeTrackData " + text(from) + ".." + text(to));
    }
    Calls& calls;
    float seed;
};

// The five inputs of one set, answering from one seed.
struct RealInputs {
    // All five inputs are given a reference to the same calls member, so calls.seen keeps one
    // order across interfaces.
    RealInputs(std::int32_t seed, bool noGeo)
        : geo(std::make_shared<RecordingGeo>(calls, noGeo)),
          camera(std::make_shared<RecordingCamera>(calls, static_cast<float>(seed))),
          images(std::make_shared<RecordingImages>(calls, seed)), mask(std::make_shared<RecordingMask>(calls, seed)),
          storage(std::make_shared<RecordingStorage>(calls, static_cast<float>(seed)))
    {}
    // Each call hands out new shares of the same five objects, so the proxies and direct calls
    // reach identical instances.
    TrackerInputs inputs() const { return {geo, camera, images, mask, storage}; }

    // Declared before the five pointers so that it exists before the inputs that keep a reference
    // to it are built.
    Calls calls;
    std::shared_ptr<RecordingGeo> geo;
    std::shared_ptr<RecordingCamera> camera;
    std::shared_ptr<RecordingImages> images;
    std::shared_ptr<RecordingMask> mask;
    std::shared_ptr<RecordingStorage> storage;
};

// One operation of an interface, called through a given set of inputs; its answer as text.
struct Operation {
    // Compared against the thrown message, so it must be the className of the stub that stands in
    // for this operation's interface.
    const char* stub; // the class name a refused call names
    // Gets the inputs to call through and the caller's lifetime; only the mask operations use the
    // lifetime. Setters answer an empty string.
    std::function<std::string(const TrackerInputs&, const utils::Lifetime&)> call;
};

std::string hashText(const std::optional<utils::Hash>& h)
{
    // A missing hash answers "none".
    return h ? h->toString() : "none";
}

// The list is built once, on first use, and reused by every check, so operation i means the same
// call for direct and proxied runs.
const std::vector<Operation>& everyOperation()
{
    // Frame 6 is even and 7 is odd, which reaches both the answering and the none branches of
    // hash, image load and mask load.
    const Frame f{6}, odd{7};
    const PixelFocalLength p{812.5f};
    // Static, so f, odd and p are captured by value once, at the first call.
    static const std::vector<Operation> operations = {
        {InvalidGeoInput::className,
         [](auto& in, auto&) {
             // The first set is built with noGeo, so this answers "none" there and a hash for the
             // second set.
             const auto geo = in.geo->geo();
             return geo ? geo->geometryHash().toString() : std::string("none");
         }},
        {InvalidTrackerCameraInput::className, [](auto& in, auto&) { return in.camera->imageSize().toString(); }},
        {InvalidTrackerCameraInput::className, [f](auto& in, auto&) { return in.camera->projection(f).toString(); }},
        {InvalidTrackerCameraInput::className, [f](auto& in, auto&) { return in.camera->view(f).toString(); }},
        {InvalidImageInput::className, [](auto& in, auto&) { return text(in.images->firstFrame()); }},
        {InvalidImageInput::className, [](auto& in, auto&) { return text(in.images->lastFrame()); }},
        {InvalidImageInput::className, [f](auto& in, auto&) { return hashText(in.images->hash(f)); }},
        {InvalidImageInput::className, [odd](auto& in, auto&) { return hashText(in.images->hash(odd)); }},
        {InvalidImageInput::className,
         [f](auto& in, auto&) {
             const auto image = in.images->load(f);
             // Answers the loaded image's width, which is the seed.
             return image ? std::to_string(wn_img3f_width(image->native())) : std::string("none");
         }},
        {InvalidImageInput::className, [odd](auto& in, auto&) { return in.images->load(odd) ? "image" : "none"; }},
        {InvalidMask2DInput::className,
         [f](auto& in, const utils::Lifetime& lifetime) { return in.mask->load(f, lifetime) ? "mask" : "none"; }},
        {InvalidMask2DInput::className,
         [odd](auto& in, const utils::Lifetime& lifetime) { return in.mask->load(odd, lifetime) ? "mask" : "none"; }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) {
             // Joins the frames with a trailing space after each, e.g. "4 9 " for seed 4.
             std::string frames;
             for (Frame frame : in.storage->trackframes()) {
                 frames += text(frame) + " ";
             }
             return frames;
         }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) { return std::string(in.storage->hasTrackframes() ? "true" : "false"); }},
        {InvalidResultsStorage::className, [](auto& in, auto&) { return in.storage->trackframesRange().toString(); }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) { return (in.storage->setDefaultModelMat(matrix(0.5f)), std::string()); }},
        {InvalidResultsStorage::className, [](auto& in, auto&) { return in.storage->getDefaultModelMat().toString(); }},
        {InvalidResultsStorage::className,
         [f](auto& in, auto&) { return (in.storage->setModelMatAt(f, matrix(1.5f)), std::string()); }},
        {InvalidResultsStorage::className, [f](auto& in, auto&) { return in.storage->modelMatAt(f).toString(); }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) { return std::to_string(static_cast<int>(in.storage->focalLengthMode())); }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) { return (in.storage->setCameraFocalLengthMode(), std::string()); }},
        {InvalidResultsStorage::className,
         [p](auto& in, auto&) { return (in.storage->setStaticFocalLengthMode(p), std::string()); }},
        {InvalidResultsStorage::className,
         [p](auto& in, auto&) { return (in.storage->setZoomFocalLengthMode(p), std::string()); }},
        {InvalidResultsStorage::className,
         [p](auto& in, auto&) { return (in.storage->setDefaultZoomFocalLength(p), std::string()); }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) { return std::to_string(in.storage->getDefaultZoomFocalLength().value); }},
        {InvalidResultsStorage::className,
         [f, p](auto& in, auto&) { return (in.storage->setZoomFocalLengthAt(f, p), std::string()); }},
        {InvalidResultsStorage::className,
         [f](auto& in, auto&) { return std::to_string(in.storage->zoomFocalLengthAt(f).value); }},
        {InvalidResultsStorage::className,
         [p](auto& in, auto&) { return (in.storage->setStaticFocalLength(p), std::string()); }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) { return std::to_string(in.storage->staticFocalLength().value); }},
        {InvalidResultsStorage::className,
         [f](auto& in, auto&) { return (in.storage->removeTrackData(f), std::string()); }},
        {InvalidResultsStorage::className,
         [](auto& in, auto&) { return (in.storage->removeTrackData(Frame{3}, Frame{11}), std::string()); }},
    };
    return operations;
}

// Views the proxies as plain inputs, so the same operation lambdas run unchanged through proxies
// or directly.
TrackerInputs throughProxies(const ProxyInputs& proxies)
{
    return {proxies.geo, proxies.camera, proxies.images, proxies.mask, proxies.storage};
}

// Every operation through the proxies is refused by the stub of its interface.
void expectEveryOperationRefused(const ProxyInputs& proxies, const std::string& when)
{
    // Stands in as the caller's lifetime for mask loads and is ended after the loop.
    utils::LifetimeDefinition caller;
    for (std::size_t i = 0; i < everyOperation().size(); ++i) {
        const Operation& operation = everyOperation()[i];
        // Only CantCallMethodFromInvalidStub is caught here. A call that answers normally is
        // recorded as a failure, and any other exception leaves the loop and fails the test.
        try {
            operation.call(throughProxies(proxies), caller.lifetime());
            ADD_FAILURE() << "operation " << i << " " << when;
        } catch (const CantCallMethodFromInvalidStub& e) {
            // The expected text has no method name between "call" and "method", matching the
            // direct stub call in the first test.
            EXPECT_EQ(std::string(e.what()), std::string("Can't call  method from class ") + operation.stub)
                << "operation " << i << " " << when;
        }
    }
    caller.terminate();
}

// Every operation through the proxies answers exactly what the inputs answer, and reaches them with
// the same arguments in the same order (the mask with the caller's lifetime).
void expectEveryOperationForwarded(const ProxyInputs& proxies, RealInputs& real)
{
    utils::LifetimeDefinition caller;
    // The mask now notes "on the caller's lifetime" in both runs only if the proxy passes the
    // caller's lifetime unchanged.
    real.mask->expected = caller.lifetime();
    for (std::size_t i = 0; i < everyOperation().size(); ++i) {
        // The direct run comes first to record the answer and the calls. The log is then cleared
        // so the proxied run must reproduce both exactly.
        real.calls.seen.clear();
        const std::string direct = everyOperation()[i].call(real.inputs(), caller.lifetime());
        const std::vector<std::string> directCalls = real.calls.seen;
        real.calls.seen.clear();
        EXPECT_EQ(everyOperation()[i].call(throughProxies(proxies), caller.lifetime()), direct) << "operation " << i;
        EXPECT_EQ(real.calls.seen, directCalls) << "operation " << i;
    }
    caller.terminate();
}

TEST(Proxies, FreshProxiesRefuseEveryOperation)
{
    // Default-constructed proxies are bound to nothing, so every operation must reach a stub.
    expectEveryOperationRefused(ProxyInputs(), "before any binding");
    try {
        // A stub called directly throws; catching it as utils::Exception shows it is an ordinary
        // failure type.
        InvalidImageInput().hash(Frame{1});
        ADD_FAILURE();
    } catch (const utils::Exception& e) {
        EXPECT_STREQ(e.what(), "Can't call  method from class io.corvane.components.InvalidImageInput")
            << "an ordinary failure naming no operation";
    }

    // The binding's callback guard absorbs it: the core gets its neutral value and one Error line.
    componentstest::LogCapture log;
    utils::LifetimeDefinition structs;
    // Converts the unbound image proxy into the core's callback struct, which stays valid while
    // structs lives.
    const wn_ImageInput& core = *corvane::wn::toWnImageInput(ProxyInputs().images, structs.lifetime());
    // The stub throws inside lastFrame; the guard turns that into 0 rather than letting the
    // exception cross into the core.
    EXPECT_EQ(core.lastFrame(core.data), 0);
    const auto errors = log.linesAt("Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Can't call  method from class io.corvane.components.InvalidImageInput"),
              std::string::npos);
    structs.terminate();
}

TEST(Proxies, BoundProxiesForwardUntilTheLifetimeEndsAndABindingCanFollow)
{
    const ProxyInputs proxies;
    // Built with noGeo, so the geo operation answers "none" through this binding.
    RealInputs first(4, /*noGeo=*/true);
    utils::LifetimeDefinition binding;
    // The five proxies forward to the first set only until binding is terminated.
    proxies.bind(binding.lifetime(), first.inputs());
    expectEveryOperationForwarded(proxies, first);
    {
        // This caller lifetime is not passed to removeTrackData; the call goes straight through
        // the storage proxy.
        utils::LifetimeDefinition caller;
        proxies.storage->removeTrackData(Frame{3}, Frame{11});
        caller.terminate();
    }
    // The last note must show 3 before 11, so the bounds reached the storage in order.
    EXPECT_EQ(first.calls.seen.back(), "removeTrackData 3..11") << "both frames, in order";
    // Ending the binding puts stubs back in all five proxies.
    binding.terminate();

    first.calls.seen.clear();
    expectEveryOperationRefused(proxies, "after the binding ended");
    // An empty log shows no operation fell through to the first set after its binding ended.
    EXPECT_TRUE(first.calls.seen.empty()) << "the old inputs are never reached";

    RealInputs second(9, /*noGeo=*/false);
    utils::LifetimeDefinition again;
    // The same proxies can be bound again on a new lifetime, this time to a set with a geo.
    proxies.bind(again.lifetime(), second.inputs());
    expectEveryOperationForwarded(proxies, second);
    // The first set's log stays empty, so the rebinding replaced the old targets rather than
    // adding to them.
    EXPECT_TRUE(first.calls.seen.empty());
    again.terminate();
    expectEveryOperationRefused(proxies, "after the second binding ended");
}

TEST(Proxies, BindingPointsAllFiveAtOnceAndPutsFreshStubsBackInOrder)
{
    const ProxyInputs proxies;
    // Kept so the test can tell a newly made stub from the one in place before binding.
    const auto firstStub = proxies.images->target();
    RealInputs real(4, false);
    utils::LifetimeDefinition binding;
    proxies.bind(binding.lifetime(), real.inputs());
    // Each target is the very shared pointer handed in, not a copy.
    EXPECT_EQ(proxies.geo->target(), real.geo);
    EXPECT_EQ(proxies.camera->target(), real.camera);
    EXPECT_EQ(proxies.images->target(), real.images);
    EXPECT_EQ(proxies.mask->target(), real.mask);
    EXPECT_EQ(proxies.storage->target(), real.storage);
    binding.terminate();
    EXPECT_NE(proxies.images->target(), firstStub) << "a fresh stub";
    EXPECT_NE(std::dynamic_pointer_cast<InvalidImageInput>(proxies.images->target()), nullptr);
    // A count of one means only the test's own RealInputs still holds images once the binding
    // ended.
    EXPECT_EQ(real.images.use_count(), 1) << "the proxies let go of the real inputs";

    // A set with one null member must be refused as a whole.
    TrackerInputs missing = real.inputs();
    missing.mask = nullptr;
    utils::LifetimeDefinition refused;
    EXPECT_THROW(proxies.bind(refused.lifetime(), missing), utils::NullReferenceException);
    // Geo still points at a stub, so nothing was bound, not even the members before the null one.
    EXPECT_NE(std::dynamic_pointer_cast<InvalidGeoInput>(proxies.geo->target()), nullptr) << "nothing bound";
    refused.terminate();
}

} // namespace
