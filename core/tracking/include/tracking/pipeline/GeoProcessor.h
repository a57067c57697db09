// Where the tracked object lies in a frame: the geometry rendered into a face-id image with the
// frame's pose, its 2-D box, its visible faces and picking of the face under an image point.
#pragma once

#include <memory>

#include <glm/mat4x4.hpp>

#include "cn/render/IdsRenderer.h"
#include "cn/scene/Geometer.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/math/AABBox.h"

namespace tracking::pipeline {

class GeoProcessor;

// One frame processed. It refers to its processor's face-id image and is valid only until the
// processor's next doProcessing.
class ProcessedGeo {
public:
    ProcessedGeo(cn::render::IdsRenderer const& renderer, GeoProcessor const& processor,
                 wn::geo::FaceIdSet visibleFaceIds, std::unique_ptr<cn::scene::IdsMaskGeometer> geometer);

    // The pixels the geometry covers, [x0, x1) x [y0, y1); the none box when nothing was drawn.
    wn::math::AABBoxI bbox2d() const;
    wn::geo::FaceIdSet const& visibleFaceIds() const { return visible; }
    // One face id per pixel, NO_ID where no face was drawn.
    cn::render::IdsRendererMat const& idImage() const { return *renderer; }
    GeoProcessor const& processor() const { return *owner; }
    // Picking over the face-id image. Pass a position output to get a tested hit and a surface point.
    cn::scene::Geometer const& geometer() const { return *picker; }

private:
    cn::render::IdsRenderer const* renderer;
    GeoProcessor const* owner;
    wn::geo::FaceIdSet visible;
    std::unique_ptr<cn::scene::IdsMaskGeometer> picker;
};

class GeoProcessor {
public:
    // Renders into an image of the box's width and height (std::invalid_argument for an empty box).
    GeoProcessor(wn::math::AABBoxI imageBox, wn::geo::FaceIdSet ignoredFaces, bool backFaceCulling);

    GeoProcessor(GeoProcessor const&) = delete;
    GeoProcessor& operator=(GeoProcessor const&) = delete;

    // Renders the geometry posed by `model`, seen through `view` and `projection`.
    ProcessedGeo doProcessing(wn::geo::Geo const& geo, glm::mat4 const& model, glm::mat4 const& view,
                              glm::mat4 const& projection);

    // Faces that never count as part of the object.
    wn::geo::FaceIdSet const& ignoredFaces() const { return ignored; }
    bool backFaceCulling() const { return cull; }

private:
    wn::geo::FaceIdSet ignored;
    bool cull;
    cn::render::IdsRenderer renderer;
};

} // namespace tracking::pipeline
