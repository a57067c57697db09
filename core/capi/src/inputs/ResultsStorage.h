// The results store over a host's wn_SolidWatchResultsStorage: every operation calls the host at once
// and buffers nothing. The struct is read through its address at every call, its user data once. A
// model matrix or focal length answered that is not finite fails the call that asked for it.
#pragma once

#include "corvane/wn.h"

#include "wn/SolidWatchResultsStorageI.h"

#include <memory>

namespace wn::c::detail {

class SolidWatchResultsStorage : public SolidWatchResultsStorageI {
public:
    // The struct must outlive the adapter; `argument` (a literal) names it in failure texts.
    SolidWatchResultsStorage(wn_SolidWatchResultsStorage const* host, char const* argument);

    // The host keeps the results: the tracker's state text holds none, and reads "" back.
    std::string serialize() const override { return {}; }
    bool deserialize(std::string const&) override { return true; }
    std::vector<int> trackframes() const override;
    bool hasTrackframes() const override;
    std::pair<int, int> trackframesRange() const override;
    void setDefaultModelMat(glm::mat4 const& model) override;
    glm::mat4 getDefaultModelMat() const override;
    void setModelMatAt(int frame, glm::mat4 const& model) override;
    glm::mat4 modelMatAt(int frame) const override;
    // 1 STATIC, 2 ZOOM, any other answer CAMERA.
    FocalLengthMode focalLengthMode() const override;
    void setCameraFocalLengthMode() override;
    void setStaticFocalLengthMode(float focalLength) override;
    void setZoomFocalLengthMode(float defaultFocalLength) override;
    void setDefaultZoomFocalLength(float focalLength) override;
    float getDefaultZoomFocalLength() const override;
    void setZoomFocalLengthAt(int frame, float focalLength) override;
    float zoomFocalLengthAt(int frame) const override;
    void setStaticFocalLength(float focalLength) override;
    float staticFocalLength() const override;
    void removeTrackData(int frame) override;
    void removeTrackData(int from, int to) override;
    // The host's results are not the tracker's to reset.
    void reset() override {}

private:
    // Calls the struct's callback `field` (named `name`) with the user data and `args`.
    template <class R, class... Params, class... Args>
    R call(R (*wn_SolidWatchResultsStorage::*field)(void*, Params...), char const* name, Args... args) const;
    // The same for an answer that must be finite.
    template <class R, class... Params, class... Args>
    R callFinite(R (*wn_SolidWatchResultsStorage::*field)(void*, Params...), char const* name, Args... args) const;

    wn_SolidWatchResultsStorage const* host;
    void* data;
    char const* argument;
};

// An adapter over the struct, or none for null (the tracker then keeps its own results).
std::shared_ptr<SolidWatchResultsStorageI> wrapOrNull(wn_SolidWatchResultsStorage const* host, char const* argument);

} // namespace wn::c::detail
