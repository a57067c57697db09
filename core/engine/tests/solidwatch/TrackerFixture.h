// A clip for rigid-tracker tests: a unit cube, a 1920 x 1080 camera of 1000 px at the origin
// looking down -z, no images, and a store that records its calls; plus the projection by formula.
#pragma once

#include "wn/detail/SolidWatchImpl.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

#include "../support/FakeInputs.h"
#include "../support/RecordingResultsStorage.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <vector>

namespace solidwatchtest {

constexpr float WIDTH = 1920.0f;
constexpr float HEIGHT = 1080.0f;

// A pixel projection of `focalLength` px; `aspect` is the vertical over the horizontal focal length.
inline glm::mat4 cameraProjection(float focalLength, float aspect = 1.0f)
{
    return wn::math::projMat(focalLength / WIDTH, WIDTH, HEIGHT, aspect, 0.1f, 1000.0f);
}

inline glm::mat4 pose(glm::vec3 const& axis, float degrees, glm::vec3 const& translation)
{
    return glm::rotate(glm::translate(glm::mat4(1.0f), translation), glm::radians(degrees), glm::normalize(axis));
}

// (P V M (p, 1)).xy / w, written out.
inline glm::vec2 project(glm::mat4 const& projection, glm::mat4 const& view, glm::mat4 const& model, glm::vec3 const& p)
{
    const glm::vec4 camera = view * (model * glm::vec4(p, 1.0f));
    const glm::vec4 clip = projection * camera;
    return glm::vec2(clip.x / clip.w, clip.y / clip.w);
}

struct Clip {
    enginetest::FakeGeoInput geo{wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f), 1};
    enginetest::FakeCameraInput camera;
    enginetest::FakeImageInput images;
    enginetest::FakeMask2DInput masks;
    std::shared_ptr<enginetest::RecordingResultsStorage> store =
        std::make_shared<enginetest::RecordingResultsStorage>();

    Clip() { camera.defaultProjection = cameraProjection(1000.0f); }

    // A tracker over the recording store.
    std::unique_ptr<wn::detail::SolidWatchImpl> tracker() { return trackerOver(store); }
    // A tracker over `results`; empty gives it a store of its own.
    std::unique_ptr<wn::detail::SolidWatchImpl> trackerOver(std::shared_ptr<wn::SolidWatchResultsStorageI> results)
    {
        return std::make_unique<wn::detail::SolidWatchImpl>(geo, camera, images, masks, results, nullptr, nullptr);
    }
};

// The calls of a recording store that change it.
inline std::vector<std::string> writesOf(std::vector<std::string> const& calls)
{
    std::vector<std::string> writes;
    for (std::string const& call : calls) {
        if (call.rfind("set", 0) == 0 || call.rfind("remove", 0) == 0 || call.rfind("reset", 0) == 0 ||
            call.rfind("deserialize", 0) == 0) {
            writes.push_back(call);
        }
    }
    return writes;
}

} // namespace solidwatchtest
