// A results store that keeps its results in memory like the default store and records every call
// made on it as text ("removeTrackData(-2147483648, 9)"), in order. The interface's own bodies
// (removeTrackDataBefore, removeTrackDataAfter, removeAllTrackData) are not overridden, so the
// record shows the range calls they make.
#pragma once

#include "wn/SolidWatchResultsStorageI.h"
#include "wn/detail/SolidWatchDefaultStorage.h"

#include <sstream>
#include <string>
#include <vector>

namespace enginetest {

// Recording store. Each override first appends its call text, then delegates to the in-memory
// `results`. The exceptions are serialize and deserialize, which answer the test-set fields and
// leave `results` untouched.
class RecordingResultsStorage : public wn::SolidWatchResultsStorageI {
public:
    std::string serialize() const override
    {
        // The answer does not come from `results`. It is always `serializeAnswer`, whatever has
        // been stored.
        note("serialize()");
        return serializeAnswer;
    }
    bool deserialize(std::string const& text) override
    {
        // The whole text is embedded in the recorded call. Nothing is loaded into `results`, and
        // the answer is `deserializeAnswer`.
        note("deserialize(" + text + ")");
        return deserializeAnswer;
    }
    std::vector<int> trackframes() const override
    {
        note("trackframes()");
        return results.trackframes();
    }
    bool hasTrackframes() const override
    {
        note("hasTrackframes()");
        return results.hasTrackframes();
    }
    std::pair<int, int> trackframesRange() const override
    {
        note("trackframesRange()");
        return results.trackframesRange();
    }
    void setDefaultModelMat(glm::mat4 const& model) override
    {
        note("setDefaultModelMat()");
        results.setDefaultModelMat(model);
    }
    glm::mat4 getDefaultModelMat() const override
    {
        note("getDefaultModelMat()");
        return results.getDefaultModelMat();
    }
    void setModelMatAt(int frame, glm::mat4 const& model) override
    {
        // modelMatFrames parses this exact "setModelMatAt(<frame>)" text back, so changing the
        // format breaks writtenFrames.
        note("setModelMatAt(" + std::to_string(frame) + ")");
        results.setModelMatAt(frame, model);
    }
    glm::mat4 modelMatAt(int frame) const override
    {
        note("modelMatAt(" + std::to_string(frame) + ")");
        return results.modelMatAt(frame);
    }
    wn::FocalLengthMode focalLengthMode() const override
    {
        note("focalLengthMode()");
        return results.focalLengthMode();
    }
    void setCameraFocalLengthMode() override
    {
        note("setCameraFocalLengthMode()");
        results.setCameraFocalLengthMode();
    }
    void setStaticFocalLengthMode(float focalLength) override
    {
        // The float is formatted by text(), for example 35.5f records as
        // "setStaticFocalLengthMode(35.5)".
        note("setStaticFocalLengthMode(" + text(focalLength) + ")");
        results.setStaticFocalLengthMode(focalLength);
    }
    void setZoomFocalLengthMode(float focalLength) override
    {
        note("setZoomFocalLengthMode(" + text(focalLength) + ")");
        results.setZoomFocalLengthMode(focalLength);
    }
    void setDefaultZoomFocalLength(float focalLength) override
    {
        note("setDefaultZoomFocalLength(" + text(focalLength) + ")");
        results.setDefaultZoomFocalLength(focalLength);
    }
    float getDefaultZoomFocalLength() const override
    {
        note("getDefaultZoomFocalLength()");
        return results.getDefaultZoomFocalLength();
    }
    void setZoomFocalLengthAt(int frame, float focalLength) override
    {
        note("setZoomFocalLengthAt(" + std::to_string(frame) + ", " + text(focalLength) + ")");
        results.setZoomFocalLengthAt(frame, focalLength);
    }
    float zoomFocalLengthAt(int frame) const override
    {
        note("zoomFocalLengthAt(" + std::to_string(frame) + ")");
        return results.zoomFocalLengthAt(frame);
    }
    void setStaticFocalLength(float focalLength) override
    {
        note("setStaticFocalLength(" + text(focalLength) + ")");
        results.setStaticFocalLength(focalLength);
    }
    float staticFocalLength() const override
    {
        note("staticFocalLength()");
        return results.staticFocalLength();
    }
    void removeTrackData(int frame) override
    {
        note("removeTrackData(" + std::to_string(frame) + ")");
        results.removeTrackData(frame);
    }
    void removeTrackData(int from, int to) override
    {
        // Bounds are recorded as passed, so an open lower end appears as -2147483648 in the call
        // text.
        note("removeTrackData(" + std::to_string(from) + ", " + std::to_string(to) + ")");
        results.removeTrackData(from, to);
    }
    void reset() override
    {
        note("reset()");
        results.reset();
    }

    // The calls since the last clearCalls, in order.
    std::vector<std::string> const& calls() const { return recorded; }
    // The frames whose model matrix was written since the last clearCalls, in order.
    std::vector<int> modelMatFrames() const
    {
        std::vector<int> frames;
        for (std::string const& call : recorded) {
            // rfind with position 0 is a prefix test. Only model-matrix writes match, not reads
            // such as modelMatAt.
            if (call.rfind("setModelMatAt(", 0) == 0) {
                // 14 is the length of "setModelMatAt(", and stoi stops at the closing parenthesis.
                // For example "setModelMatAt(12)" yields 12.
                frames.push_back(std::stoi(call.substr(14)));
            }
        }
        return frames;
    }
    // Clears only the record; the stored results stay as they are.
    void clearCalls() { recorded.clear(); }

    std::string serializeAnswer; // what serialize answers: "" as a store kept by the host
    // By default a deserialize reports success.
    bool deserializeAnswer = true;
    // Public so a test can seed or inspect the results directly without adding a recorded call.
    wn::detail::SolidWatchDefaultStorage results;

private:
    // Default stream formatting, six significant digits, for example 800.0f becomes "800".
    static std::string text(float value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    // const because const getters record too, which is why `recorded` is mutable.
    void note(std::string call) const { recorded.push_back(std::move(call)); }

    mutable std::vector<std::string> recorded;
};

} // namespace enginetest
