// Frames of a synthetic clip as an image provider, with frames that fail to load, load empty or at
// another size, a hook called at every load, and a count of the loads of every frame. Each frame is
// rendered once and kept; loads share its pixels.
#pragma once

#include <functional>
#include <map>
#include <set>

#include <opencv2/imgproc.hpp>

#include "clip/Scene.h"
#include "tracking/ImageProviderI.h"

namespace trackingtest {

class ClipProvider : public tracking::ImageProviderI {
public:
    explicit ClipProvider(clip::Scene const& scene,
                          wn::math::ImageInputMode mode = wn::math::ImageInputMode::LINEAR_RGB)
        : scene(scene), mode(mode)
    {}

    std::set<tracking::frame_t> missing; // answered false
    std::set<tracking::frame_t> blank; // answered true with an empty image
    std::map<tracking::frame_t, cv::Size> resized; // answered true with the frame at that size
    std::function<void(tracking::frame_t)> onLoad;
    std::map<tracking::frame_t, int> loads;

    wn::math::ImageInputMode imageInputMode() const override { return mode; }

    bool loadRGBImageAt(tracking::frame_t frame, cv::Mat_<cv::Vec<float, 3>>& out) override
    {
        if (!admit(frame))
            return false;
        if (blank.contains(frame))
            out = cv::Mat_<cv::Vec3f>();
        else if (resized.contains(frame))
            cv::resize(rendered(frame), out, resized.at(frame));
        else
            out = rendered(frame);
        return true;
    }

    bool loadGrayscaleImageAt(tracking::frame_t frame, cv::Mat_<float>& out) override
    {
        if (!admit(frame))
            return false;
        cv::cvtColor(rendered(frame), out, cv::COLOR_RGB2GRAY);
        return true;
    }

    tracking::frame_t firstFrame() const override { return 0; }
    tracking::frame_t lastFrame() const override { return scene.frameCount() - 1; }

    int loadsOf(tracking::frame_t frame) const { return loads.contains(frame) ? loads.at(frame) : 0; }

    cv::Mat_<cv::Vec3f> const& rendered(tracking::frame_t frame)
    {
        auto found = renders.find(frame);
        if (found == renders.end())
            found = renders.emplace(frame, scene.render(frame)).first;
        return found->second;
    }

private:
    bool admit(tracking::frame_t frame)
    {
        ++loads[frame];
        if (onLoad)
            onLoad(frame);
        return !missing.contains(frame);
    }

    clip::Scene const& scene;
    wn::math::ImageInputMode mode;
    std::map<tracking::frame_t, cv::Mat_<cv::Vec3f>> renders;
};

} // namespace trackingtest
