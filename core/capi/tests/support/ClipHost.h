// A host over a rendered clip with known poses: the clip's camera, its frames (each rendered once),
// the box as geometry and a recording store, all through the public header. Plus the pixel error of a
// pose at the box's corners.
#pragma once

#include "Host.h"

#include "clip/Scene.h"

#include <glm/mat4x4.hpp>

#include <cstring>
#include <map>
#include <vector>

namespace capi_test {

// Largest distance in pixels between the unit box's corners under `model` and where the clip shows them.
inline float cornerError(clip::Scene const& scene, int frame, wn_mat4x4 const& model)
{
    return clip::boxCornerError(scene, frame, fromC(model)).largest;
}

// The host's side of a tracker over the clip. `images.render` may be replaced to watch or break loading.
struct ClipHost {
    explicit ClipHost(clip::Scene const& scene) : scene(scene), maskInput(masks.input())
    {
        camera.projection = toC(scene.camera().projection);
        camera.view = toC(scene.camera().view);
        camera.size = {static_cast<size_t>(scene.camera().width), static_cast<size_t>(scene.camera().height)};
        images.first = 0;
        images.last = scene.frameCount() - 1;
        images.render = [this](wn_frame_t frame) { return frameImage(frame); };
    }
    ClipHost(ClipHost const&) = delete;

    // Frames are rendered when first asked for, since most tests read a few of them.
    wn_img3f* frameImage(wn_frame_t frame)
    {
        if (frame < 0 || frame >= scene.frameCount())
            return nullptr;
        auto rendered = frames.find(frame);
        if (rendered == frames.end())
            rendered = frames.emplace(frame, scene.render(frame)).first;
        cv::Mat_<cv::Vec3f> const& image = rendered->second;
        return wn_img3f_from_data(static_cast<size_t>(image.cols), static_cast<size_t>(image.rows),
                                  reinterpret_cast<const wn_vec3*>(image.ptr<float>()));
    }

    // A tracker over the host's store with keyframes at the true poses of `keyframes`; the store's
    // record starts after them.
    wn_SolidWatch* tracker(std::vector<wn_frame_t> const& keyframes = {})
    {
        const wn_GeoInput g = geo.input();
        const wn_TrackerCameraInput c = camera.input();
        const wn_ImageInput i = images.input();
        wn_SolidWatch* result = wn_SolidWatch_new(&g, &c, &i, &maskInput, &storage.callbacks, nullptr, nullptr);
        for (wn_frame_t keyframe : keyframes)
            wn_SolidWatch_setKeyframe(result, keyframe, toC(scene.model(keyframe)));
        storage.calls.clear();
        return result;
    }

    // The frames whose model matrix was written, in order.
    std::vector<wn_frame_t> writtenFrames() const
    {
        std::vector<wn_frame_t> written;
        for (std::string const& call : storage.calls)
            if (call.rfind("setModelMatAt(", 0) == 0)
                written.push_back(std::stoi(call.substr(14)));
        return written;
    }

    clip::Scene const& scene;
    std::map<wn_frame_t, cv::Mat_<cv::Vec3f>> frames;
    HostGeo geo{wn_geo_createCubeGeo(1, 1, 1, 1, 1, 1)};
    HostCamera camera;
    HostImages images;
    HostMasks masks;
    wn_Mask2DInput maskInput;
    HostStorage storage;
};

} // namespace capi_test
