// A host's scene for face-tracker tests: the synthetic face of the default version as the host's
// geometry, the photographs' camera of the face data, frames first..last without images unless a test
// renders them, and no masks.
#pragma once

#include "FaceData.h"
#include "Host.h"

#include "frame/Handles.h"
#include "geo/GeoHandles.h"

namespace capi_test {

// A new geometry handle holding the synthetic face of the default version.
inline wn_Geo* syntheticFaceGeo()
{
    return wn::c::detail::newHandle<wn_Geo>(syntheticFace().geo());
}

struct FaceHost {
    FaceHost() : maskInput(masks.input()) { images.last = 11; }
    FaceHost(FaceHost const&) = delete;

    // The structs are made for the call and dropped after it, as a host may; the mask struct stays.
    wn_MienWatch* tracker(const wn_SolidWatchResultsStorage* storage = nullptr)
    {
        const wn_GeoInput g = geo.input();
        const wn_TrackerCameraInput c = camera.input();
        const wn_ImageInput i = images.input();
        return wn_MienWatch_new(&g, &c, &i, &maskInput, faceData().folder.c_str(), storage);
    }

    wn_MienWatch* trackerOver(wn_SolidWatchCopiedStorage* copy)
    {
        const wn_GeoInput g = geo.input();
        const wn_TrackerCameraInput c = camera.input();
        const wn_ImageInput i = images.input();
        return wn_MienWatch_newWithCopiedStorage(&g, &c, &i, &maskInput, faceData().folder.c_str(), copy);
    }

    HostGeo geo{syntheticFaceGeo()};
    FaceCamera camera;
    HostImages images;
    HostMasks masks;
    wn_Mask2DInput maskInput;
};

} // namespace capi_test
