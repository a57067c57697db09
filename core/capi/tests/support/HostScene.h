// A host's scene for tracker tests: a unit cube, a 1920 x 1080 camera of 1000 px at the origin looking
// along -z, frames 0 to 50 without images and no masks.
#pragma once

#include "Host.h"

namespace capi_test {

// The cube 5 units in front of the camera: its front face covers the image centre.
inline wn_mat4x4 cubeInFront()
{
    return translationMat(0, 0, -5);
}

struct HostScene {
    HostScene() : maskInput(masks.input())
    {
        camera.projection = wn_math_projMat(1000.0f / 1920.0f, 1920, 1080, 1, 0.1f, 100);
        images.last = 50;
    }
    HostScene(HostScene const&) = delete;

    // The structs are made for the call and dropped after it, as a host may; the mask struct stays.
    wn_SolidWatch* tracker(const wn_SolidWatchResultsStorage* storage = nullptr)
    {
        const wn_GeoInput g = geo.input();
        const wn_TrackerCameraInput c = camera.input();
        const wn_ImageInput i = images.input();
        return wn_SolidWatch_new(&g, &c, &i, &maskInput, storage, nullptr, nullptr);
    }

    wn_SolidWatch* trackerOver(wn_SolidWatchCopiedStorage* copy)
    {
        const wn_GeoInput g = geo.input();
        const wn_TrackerCameraInput c = camera.input();
        const wn_ImageInput i = images.input();
        return wn_SolidWatch_newWithCopiedStorage(&g, &c, &i, &maskInput, copy, nullptr, nullptr);
    }

    HostGeo geo{wn_geo_createCubeGeo(1, 1, 1, 1, 1, 1)};
    HostCamera camera;
    HostImages images;
    HostMasks masks;
    wn_Mask2DInput maskInput;
};

} // namespace capi_test
