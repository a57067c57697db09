// The library object behind the face fitter's handle: the camera adapter over the host's struct and the
// fitter made over it.
#pragma once

#include "corvane/wn.h"
#include "frame/Handles.h"
#include "inputs/InputAdapters.h"

#include "wn/MienForge.h"

#include <boost/filesystem/path.hpp>

namespace wn::c::detail {

// The fitter's camera over a copy of the host's struct; the host's image size holds for every frame.
class MienForgeCameraInput : public MienForgeCameraInputI {
public:
    MienForgeCameraInput(wn_TrackerCameraInput const* host, char const* argument) : camera(host, argument) {}

    glm::mat4 projection(int frame) const override { return camera.projection(frame); }
    glm::mat4 view(int frame) const override { return camera.view(frame); }
    std::pair<std::size_t, std::size_t> imageSize(int /*frame*/) const override { return camera.imageSize(); }

private:
    TrackerCameraInput camera;
};

} // namespace wn::c::detail

// The fitter refers to the camera for its whole life: the camera is made first and ends last.
struct wn_MienForge {
    explicit wn_MienForge(wn_TrackerCameraInput const* cameraInput)
        : camera(cameraInput, "cameraInput"), builder(camera)
    {}
    wn_MienForge(wn_TrackerCameraInput const* cameraInput, boost::filesystem::path const& faceDataPath)
        : camera(cameraInput, "cameraInput"), builder(camera, faceDataPath)
    {}

    wn::c::detail::MienForgeCameraInput camera;
    wn::MienForge builder;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_MienForge);
} // namespace wn::c::detail
