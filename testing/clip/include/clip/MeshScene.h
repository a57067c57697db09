// Synthetic clips of a deforming mesh with ground truth: one mesh of fixed topology whose vertices and
// pose change per frame, seen by a fixed pinhole camera before a black background. Each pixel shows
// the colour of a seeded solid texture at the rest-mesh point it sees, so the texture sticks to the
// surface through every deformation. Faces are found with the face-id renderer at 2 x 2 samples per
// pixel; frames are linear float RGB (CV_32FC3, values in [0, 1]).
#pragma once

#include "clip/Scene.h"
#include "wn/geo/Geo.h"

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>

namespace clip {

// Smooth random colours in [0.05, 0.95] over 3-D space, with blobs of about `blobSize` units plus a
// finer layer at half that size: corners wherever a surface cuts it.
class SolidTexture {
public:
    SolidTexture(float blobSize, std::uint32_t seed) : blobSize(blobSize), seed(seed) {}
    cv::Vec3f at(glm::vec3 const& p) const;

private:
    float layer(glm::vec3 const& p, std::uint32_t channelSeed) const;

    float blobSize;
    std::uint32_t seed;
};

class MeshScene {
public:
    // `rest` gives the topology and the points the texture is read at; `vertices` holds the points of
    // each frame (as many as `rest` has), `models` one model matrix per frame.
    MeshScene(Camera camera, wn::geo::Geo rest, std::vector<std::vector<glm::vec3>> vertices,
              std::vector<glm::mat4> models, SolidTexture texture);

    int frameCount() const { return static_cast<int>(models.size()); }
    Camera const& camera() const { return cam; }
    wn::geo::Geo const& rest() const { return restGeo; }
    std::vector<glm::vec3> const& vertices(int frame) const { return frameVertices.at(std::size_t(frame)); }
    glm::mat4 const& model(int frame) const { return models.at(std::size_t(frame)); }

    cv::Mat_<cv::Vec3f> render(int frame) const;
    // Where a model-space point appears at the frame, (column, row).
    glm::vec2 project(glm::vec3 const& modelPoint, int frame) const;

private:
    Camera cam;
    wn::geo::Geo restGeo;
    std::vector<std::vector<glm::vec3>> frameVertices;
    std::vector<glm::mat4> models;
    SolidTexture texture;
};

// Every frame of the clip, rendered on up to `workers` threads (0: one per processor).
std::vector<cv::Mat_<cv::Vec3f>> renderAll(MeshScene const& scene, unsigned workers = 0);

} // namespace clip
