// Pins as trackers and solvers see them on one frame: a point of the geometry tied to an image
// position.
#pragma once

#include "wn/geo/SurfacePoint.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace boost::serialization {
class access;
}

namespace wn {

class Pin {
public:
    Pin() = default;
    Pin(glm::vec2 imgPos, geo::SurfacePoint surfacePoint, bool enabled = true)
        : imgPos_(imgPos), surfacePoint_(surfacePoint), enabled_(enabled)
    {}

    glm::vec2 const& imgPos() const { return imgPos_; }
    geo::SurfacePoint const& surfacePoint() const { return surfacePoint_; }
    bool enabled() const { return enabled_; }

    void setImgPos(glm::vec2 const& pos) { imgPos_ = pos; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    bool operator==(Pin const&) const = default;

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& archive, unsigned version);

    glm::vec2 imgPos_{0.0f};
    geo::SurfacePoint surfacePoint_;
    bool enabled_ = true;
};

// A pin on one frame beside the place its surface point projects to there.
class ProjectedPin {
public:
    ProjectedPin(glm::vec2 imgPos, glm::vec2 surfacePoint, glm::vec3 objectPoint, bool enabled)
        : imgPos_(imgPos), surfacePoint_(surfacePoint), objectPoint_(objectPoint), enabled_(enabled)
    {}

    glm::vec2 const& imgPos() const { return imgPos_; }
    // The projected image position of the pin's surface point (not the surface point itself).
    glm::vec2 const& surfacePoint() const { return surfacePoint_; }
    // The surface point's position on the geometry, in model space.
    glm::vec3 const& objectPoint() const { return objectPoint_; }
    bool enabled() const { return enabled_; }

    bool operator==(ProjectedPin const&) const = default;

private:
    glm::vec2 imgPos_;
    glm::vec2 surfacePoint_;
    glm::vec3 objectPoint_;
    bool enabled_;
};

} // namespace wn
