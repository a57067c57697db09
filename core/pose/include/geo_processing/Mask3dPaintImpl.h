// Finds the faces of a geometry under a round brush in the image, for painting surface masks on
// the model. Per-view work (projection, a 2048 x 2048 face-id render, visible sample points and an
// edge-on filter) is done once per view and reused for every brush position while the view stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "cn/render/IdsRenderer.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/math/AABBox.h"

namespace geo_processing {

class Mask3dPaintImpl {
public:
    // The view a preparation was made for.
    struct PaintPreparationParams {
        wn::math::AABBox<float, true> viewport; // image region in which painting happens
        glm::mat4 modelView{1.0f};
        glm::mat4 projection{1.0f}; // view space to image pixels
        bool orthographic = false;
        bool cull = false;
    };

    // Image positions (camera-image pixels) of the centres of the id-image cells showing each
    // face, grouped by face: the points of face f are points[offsets[f]] up to points[offsets[f + 1]].
    struct VisiblePointsStorage {
        VisiblePointsStorage() = default;
        VisiblePointsStorage(cn::render::DivStretchingProjector const& projector,
                             cn::render::IdsRendererMat const& image, std::uint64_t maxFaceId);

        // Rebuilds the storage from a new image, reusing the memory of the lists.
        void rebuild(cn::render::DivStretchingProjector const& projector, cn::render::IdsRendererMat const& image,
                     std::uint64_t maxFaceId);
        void clear();

        std::vector<std::uint64_t> offsets;
        std::vector<glm::vec2> points;
        cn::render::IdsRendererMat const* image = nullptr;

    private:
        void fillPoints(cn::render::DivStretchingProjector const& projector);
    };

    static constexpr int ID_IMAGE_SIZE = 2048;
    // Faces whose unit normal makes an absolute cosine of at most this with the viewing direction
    // are seen edge-on and cannot be painted.
    static constexpr float EDGE_ON_COSINE = 0.06f;

    explicit Mask3dPaintImpl(wn::geo::Geo geo);

    // The faces under the brush (centre and radius in image pixels).
    wn::geo::FaceIdSet paint(wn::math::AABBox<float, true> const& viewport, glm::mat4 const& modelView,
                             glm::mat4 const& projection, bool orthographic, bool cull, glm::vec2 const& brushCentre,
                             float brushRadius);

    // Brings the per-view state up to date; nothing happens when the view is the cached one.
    void prepareForPaint(PaintPreparationParams const& params);

    // Removes the faces seen edge-on from the candidates.
    void filterVisibleFaces(glm::mat4 const& modelView, glm::mat4 const& projection, bool orthographic);

    // How many face-id renders the painter has made.
    std::size_t renderCount() const { return renders; }
    wn::geo::FaceIdSet const& candidateFaces() const { return candidates; }

private:
    bool paintsFace(std::uint64_t faceId, glm::vec2 const& centre, float radiusSquared) const;
    void clearView();

    wn::geo::Geo geo;
    cn::render::IdsRenderer renderer;
    wn::geo::FaceIdSet candidates;
    VisiblePointsStorage visible;
    wn::geo::Geo projected;
    PaintPreparationParams cached;
    std::size_t renders = 0;
};

// Equal when all box numbers and matrix elements compare equal as floats (a NaN never does) and
// both flags match.
bool operator==(Mask3dPaintImpl::PaintPreparationParams const& a, Mask3dPaintImpl::PaintPreparationParams const& b);

} // namespace geo_processing
