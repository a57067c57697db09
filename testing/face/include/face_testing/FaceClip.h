// A clip of a tracked face with ground truth: the synthetic face of the default face-model version with
// a known identity as the host's geometry, turning and drifting smoothly (up to about 1.5 degrees and
// 4 pixels a frame at 960 wide) while its expression moves smoothly from one known expression to
// another, rendered by the mesh renderer of the synthetic clips with a texture fixed to the surface.
#pragma once

#include "clip/MeshScene.h"
#include "face_testing/SyntheticFaceData.h"
#include "mw/model/FaceModelArgs.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <map>
#include <memory>

namespace face_testing {

struct FaceClipOptions {
    int width = 960;
    int height = 540;
    int frames = 40;
    std::uint32_t seed = 3;
};

class FaceClip {
public:
    // The data must outlive the clip.
    FaceClip(SyntheticFaceData const& data, FaceClipOptions const& options);

    // The host's face: the neutral face with the true identity applied.
    wn::geo::Geo const& hostGeo() const { return host; }
    clip::MeshScene const& scene() const { return *meshScene; }
    int frameCount() const { return scene().frameCount(); }
    glm::mat4 const& truePose(int frame) const { return scene().model(frame); }
    // Model-space expression arguments of the frame.
    mw::model::GlobalArgs const& trueExpression(int frame) const { return expressions.at(std::size_t(frame)); }
    // The frame's face vertices, in model space.
    std::vector<glm::vec3> const& trueVertices(int frame) const { return scene().vertices(frame); }
    // A point of the host's surface where the frame shows it, in model space.
    glm::vec3 truePoint(wn::geo::SurfacePoint const& point, int frame) const;
    // Height of the face in model units.
    float faceHeight() const;

    // Every frame, rendered on up to `workers` threads, by frame number.
    std::map<int, cv::Mat_<cv::Vec3f>> render(unsigned workers) const;

private:
    SyntheticFace const& face;
    wn::geo::Geo host;
    std::vector<mw::model::GlobalArgs> expressions;
    std::unique_ptr<clip::MeshScene> meshScene;
};

} // namespace face_testing
