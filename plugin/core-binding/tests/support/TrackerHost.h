// Test hosts of a core tracker: the four inputs over a cube, a camera of 1000 px on 1920 x 1080
// frames, frames 0 to 50 without images and no masks, each able to fail on demand; a results storage
// kept in memory that records every call with its arguments; and a capture of the binding's log.
#pragma once

#include "corvane/wn/GeoCreation.h"
#include "corvane/wn/PoseMath.h"
#include "corvane/wn/ResultsStorage.h"
#include "corvane/wn/TrackerInputs.h"
#include "log/SinkWriter.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace binding_test {

using namespace corvane::wn;

// The one exception that every host here throws on demand, with fixed text so tests can recognise
// it.
struct InputFailure : utils::IllegalStateException {
    InputFailure() : utils::IllegalStateException("the input failed") {}
};

// A unit cube made on the host's own lifetime, or none.
struct CubeGeoInput : GeoInput {
    // `lifetime` is declared before `cube`, so it is already constructed when the cube is made on
    // it. The destructor ends it before the members are destroyed.
    CubeGeoInput() : cube(createCube(1, 1, 1, 1, 1, 1, utils::Hash{5}, utils::Hash{5}, lifetime.lifetime())) {}
    ~CubeGeoInput() override { lifetime.terminate(); }

    std::optional<Geo> geo() override
    {
        // Counted before the failure check, so failing calls also advance `calls` and
        // `noneFromCall`.
        ++calls;
        if (fail) {
            throw InputFailure();
        }
        // `fail` wins over everything else. For example, with noneFromCall = 3, calls 1 and 2
        // answer the cube and call 3 onward answers none.
        return answerNone || (noneFromCall > 0 && calls >= noneFromCall) ? std::nullopt : std::optional<Geo>(cube);
    }

    utils::LifetimeDefinition lifetime;
    Geo cube;
    bool answerNone = false;
    int noneFromCall = 0; // the call (counted as `calls`) from which on none is answered; 0: never
    bool fail = false;
    int calls = 0;
};

// Projection from the pose maths unless set, view the identity unless set.
struct TestCamera : TrackerCameraInput {
    utils::Dimensions imageSize() override
    {
        if (fail) {
            throw InputFailure();
        }
        return size;
    }
    math::Mat4F projection(utils::Frame) override
    {
        if (fail) {
            throw InputFailure();
        }
        if (projectionMatrix) {
            return *projectionMatrix;
        }
        // With no matrix set, this uses 1000 px focal length as a fraction of the width, 1000 /
        // 1920 ≈ 0.521 on the default size.
        return math::projectMat(1000.0f / static_cast<float>(size.width), static_cast<float>(size.width),
                                static_cast<float>(size.height), 1.0f, 0.1f, 100.0f);
    }
    math::Mat4F view(utils::Frame frame) override
    {
        if (fail) {
            throw InputFailure();
        }
        // Only calls that did not fail are recorded, in call order.
        views.push_back(frame.frame);
        return viewMatrix;
    }

    utils::Dimensions size{1920, 1080};
    std::optional<math::Mat4F> projectionMatrix;
    math::Mat4F viewMatrix = math::Mat4F::IDENTITY;
    std::vector<int> views;
    bool fail = false;
};

// Frames first..last; images only from `render`.
struct TestImages : ImageInput {
    utils::Frame firstFrame() override
    {
        if (fail) {
            throw InputFailure();
        }
        return first;
    }
    utils::Frame lastFrame() override
    {
        if (fail) {
            throw InputFailure();
        }
        return last;
    }
    std::optional<utils::Hash> hash(utils::Frame frame) override
    {
        if (fail) {
            throw InputFailure();
        }
        // Even frames have a hash and odd frames have none. For example, frame 4 gives 0x100000004
        // and frame 5 gives nullopt.
        return frame.frame % 2 == 0 ? std::optional<utils::Hash>(utils::Hash{0x100000000ull + frame.frame})
                                    : std::nullopt;
    }
    std::optional<Image> load(utils::Frame frame) override
    {
        if (fail) {
            throw InputFailure();
        }
        // With no `render` set, every frame answers no image even though it may have a hash.
        if (!render) {
            return std::nullopt;
        }
        return Image(render(frame.frame));
    }

    utils::Frame first{0};
    utils::Frame last{50};
    std::function<wn_img3f*(int)> render;
    bool fail = false;
};

// Masks of 4 x 3 pixels where `withMask` holds the frame.
struct TestMasks : Mask2DInput {
    std::optional<LoadedMask> load(utils::Frame frame, const utils::Lifetime& lifetime) override
    {
        // The lifetime is kept and given a deferred counter before the failure check. Every
        // lifetime passed in therefore carries it, including calls that then throw or answer none.
        lifetimes.push_back(lifetime);
        lifetime.defer([this] { ++extraReleased; });
        if (fail) {
            throw InputFailure();
        }
        if (!withMask.count(frame.frame)) {
            return std::nullopt;
        }
        LoadedMask mask(4, 3, lifetime);
        // Noted before `failAfterMaking` is checked, so a test can see a mask that was made but
        // never returned.
        made.push_back(mask.image());
        if (failAfterMaking) {
            throw InputFailure();
        }
        return mask;
    }

    std::set<int> withMask;
    std::vector<utils::Lifetime> lifetimes;
    std::vector<wn_img1b*> made;
    int extraReleased = 0;
    bool fail = false;
    bool failAfterMaking = false;
};

// Uses default stream formatting (six significant digits), e.g. 0.5 gives "0.5" and 1000 gives
// "1000".
inline std::string text(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The 16 elements in storage order, space separated. The identity prints as "[1 0 0 0 0 1 0 0 0 0
// 1 0 0 0 0 1]".
inline std::string text(const math::Mat4F& m)
{
    std::string out = "[";
    for (std::size_t i = 0; i < 16; ++i) {
        out += (i ? " " : "") + text(m.a[i]);
    }
    return out + "]";
}

// A results storage in memory that records every call as "name(arguments)". A frame between stored
// frames answers the nearest later stored matrix; `failing` names the operations that raise.
struct RecordingStorage : ResultsStorage {
    // The call is recorded before the failure check, so a raising call still appears in `calls`.
    // `failing` is keyed by operation name, not by the call text.
    void note(const std::string& call, const std::string& name)
    {
        calls.push_back(call);
        if (failing.count(name)) {
            throw InputFailure();
        }
    }

    std::vector<utils::Frame> trackframes() override
    {
        note("trackframes()", "trackframes");
        std::vector<utils::Frame> frames;
        for (const auto& entry : models) {
            frames.push_back(utils::Frame{entry.first});
        }
        // The override replaces the answer, but the call is still recorded.
        return listOverride ? *listOverride : frames;
    }
    bool hasTrackframes() override
    {
        note("hasTrackframes()", "hasTrackframes");
        return !models.empty();
    }
    TrackframesRange trackframesRange() override
    {
        note("trackframesRange()", "trackframesRange");
        // An empty store answers first 1 after last 0.
        return models.empty()
            ? TrackframesRange{utils::Frame{1}, utils::Frame{0}}
            : TrackframesRange{utils::Frame{models.begin()->first}, utils::Frame{models.rbegin()->first}};
    }
    void setDefaultModelMat(const math::Mat4F& model) override
    {
        note("setDefaultModelMat(" + text(model) + ")", "setDefaultModelMat");
        defaultModel = model;
    }
    math::Mat4F getDefaultModelMat() override
    {
        note("getDefaultModelMat()", "getDefaultModelMat");
        return defaultModel;
    }
    void setModelMatAt(utils::Frame frame, const math::Mat4F& model) override
    {
        note("setModelMatAt(" + std::to_string(frame.frame) + ", " + text(model) + ")", "setModelMatAt");
        models[frame.frame] = model;
    }
    math::Mat4F modelMatAt(utils::Frame frame) override
    {
        note("modelMatAt(" + std::to_string(frame.frame) + ")", "modelMatAt");
        if (models.empty()) {
            return defaultModel;
        }
        // Answers the first stored frame at or after `frame`, else the last stored one. With
        // models at 10 and 20, frame 5 gives 10's matrix, 15 gives 20's and 25 gives 20's.
        auto found = models.lower_bound(frame.frame);
        return found == models.end() ? models.rbegin()->second : found->second;
    }
    FocalLengthEstimationMode focalLengthMode() override
    {
        note("focalLengthMode()", "focalLengthMode");
        return mode;
    }
    void setCameraFocalLengthMode() override
    {
        // Leaving zoom mode drops all per-frame zooms, here and in the static setter.
        note("setCameraFocalLengthMode()", "setCameraFocalLengthMode");
        mode = FocalLengthEstimationMode::CAMERA;
        zooms.clear();
    }
    void setStaticFocalLengthMode(PixelFocalLength value) override
    {
        note("setStaticFocalLengthMode(" + text(value.value) + ")", "setStaticFocalLengthMode");
        mode = FocalLengthEstimationMode::STATIC;
        staticValue = value.value;
        zooms.clear();
    }
    void setZoomFocalLengthMode(PixelFocalLength value) override
    {
        note("setZoomFocalLengthMode(" + text(value.value) + ")", "setZoomFocalLengthMode");
        // Per-frame zooms are cleared only when switching into zoom mode. Repeated calls keep them
        // and only replace the default.
        if (mode != FocalLengthEstimationMode::ZOOM) {
            zooms.clear();
        }
        mode = FocalLengthEstimationMode::ZOOM;
        defaultZoom = value.value;
    }
    void setDefaultZoomFocalLength(PixelFocalLength value) override
    {
        note("setDefaultZoomFocalLength(" + text(value.value) + ")", "setDefaultZoomFocalLength");
        defaultZoom = value.value;
    }
    PixelFocalLength getDefaultZoomFocalLength() override
    {
        note("getDefaultZoomFocalLength()", "getDefaultZoomFocalLength");
        return PixelFocalLength{defaultZoom};
    }
    void setZoomFocalLengthAt(utils::Frame frame, PixelFocalLength value) override
    {
        note("setZoomFocalLengthAt(" + std::to_string(frame.frame) + ", " + text(value.value) + ")",
             "setZoomFocalLengthAt");
        zooms[frame.frame] = value.value;
    }
    PixelFocalLength zoomFocalLengthAt(utils::Frame frame) override
    {
        note("zoomFocalLengthAt(" + std::to_string(frame.frame) + ")", "zoomFocalLengthAt");
        // Only an exact frame matches; any other frame gets `defaultZoom`, unlike the
        // nearest-later lookup of matrices.
        auto found = zooms.find(frame.frame);
        return PixelFocalLength{found == zooms.end() ? defaultZoom : found->second};
    }
    void setStaticFocalLength(PixelFocalLength value) override
    {
        note("setStaticFocalLength(" + text(value.value) + ")", "setStaticFocalLength");
        staticValue = value.value;
    }
    PixelFocalLength staticFocalLength() override
    {
        note("staticFocalLength()", "staticFocalLength");
        return PixelFocalLength{staticValue};
    }
    void removeTrackData(utils::Frame frame) override
    {
        note("removeTrackData(" + std::to_string(frame.frame) + ")", "removeTrackData");
        models.erase(frame.frame);
        zooms.erase(frame.frame);
    }
    void removeTrackData(utils::Frame from, utils::Frame to) override
    {
        // Named "removeTrackDataRange" in `failing` so it can fail apart from the single-frame
        // overload.
        note("removeTrackData(" + std::to_string(from.frame) + ", " + std::to_string(to.frame) + ")",
             "removeTrackDataRange");
        // Both ends are included: from 10 to 20 removes frames 10 and 20 as well.
        models.erase(models.lower_bound(from.frame), models.upper_bound(to.frame));
        zooms.erase(zooms.lower_bound(from.frame), zooms.upper_bound(to.frame));
    }

    // Every call in the order it was made, including ones that then raised.
    std::vector<std::string> calls;
    std::set<std::string> failing;
    std::optional<std::vector<utils::Frame>> listOverride;
    math::Mat4F defaultModel = math::Mat4F::IDENTITY;
    // Keyed by frame number. Their keys, ascending, are the trackframes.
    std::map<int, math::Mat4F> models;
    FocalLengthEstimationMode mode = FocalLengthEstimationMode::CAMERA;
    float staticValue = 0;
    float defaultZoom = 0;
    std::map<int, float> zooms;
};

// The host objects a tracker is made from.
struct TrackerHostInputs {
    // Each TrackerHostInputs gets fresh hosts. They are shared so a test can still set flags and
    // read records on them after handing them over.
    std::shared_ptr<CubeGeoInput> geo = std::make_shared<CubeGeoInput>();
    std::shared_ptr<TestCamera> camera = std::make_shared<TestCamera>();
    std::shared_ptr<TestImages> images = std::make_shared<TestImages>();
    std::shared_ptr<TestMasks> masks = std::make_shared<TestMasks>();
    std::shared_ptr<RecordingStorage> storage = std::make_shared<RecordingStorage>();
};

// Fails the test unless `operation` raises the lifetime's released error.
inline void expectReleased(const std::function<void()>& operation, const char* name)
{
    try {
        // Returning normally is a failure. An IllegalStateException with other text, such as
        // InputFailure, fails the text check, and other exception types propagate.
        operation();
        ADD_FAILURE() << name << " ran on a released handle";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.") << name;
    }
}

// Records every log line of the binding; puts the default writer back afterwards.
class BindingLogTest : public ::testing::Test {
protected:
    struct Line {
        logging::LogLevel level;
        std::string tag;
        std::exception_ptr failure;
    };

    void SetUp() override
    {
        // Debug is let through so that lines of every level reach the sink. The message text
        // itself is not kept.
        logging::setMinimumLevel(logging::LogLevel::Debug);
        logging::setSink(
            [this](logging::LogLevel level, std::string_view tag, std::string_view, const std::exception_ptr& failure) {
                lines.push_back({level, std::string(tag), failure});
            });
    }
    void TearDown() override
    {
        // Restores the default writer and Info as the minimum severity so later tests log as
        // usual.
        logging::setWriters({logging::defaultWriter()});
        logging::setMinimumSeverity(logging::Severity::Info);
    }

    // The error lines since the last call, each with the text of its failure.
    std::vector<std::string> takeErrors()
    {
        std::vector<std::string> errors;
        for (const Line& line : lines) {
            // "?" stays when a line has no failure or its failure is not a std::exception.
            std::string what = "?";
            try {
                if (line.failure) {
                    std::rethrow_exception(line.failure);
                }
            } catch (const std::exception& e) {
                what = e.what();
            }
            // Only error lines tagged "io.corvane.wn.Utils" are returned, but all lines are
            // cleared below.
            if (line.level == logging::LogLevel::Error && line.tag == "io.corvane.wn.Utils") {
                errors.push_back(what);
            }
        }
        lines.clear();
        return errors;
    }

    std::vector<Line> lines;
};

// The calling thread's pending core error kind, which is cleared.
inline int takeCoreErrorKind()
{
    return static_cast<int>(wn_getLastError());
}

} // namespace binding_test
