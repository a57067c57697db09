// A clip for face-tracker tests: the synthetic face of mesh 112 as the host's geometry, a 1920 x 1080
// camera of 1000 px at the origin looking down -z, no images, and a store that records its calls.
#pragma once

#include "FakeInputs.h"
#include "RecordingResultsStorage.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "mw/FaceModel.h"
#include "mw/FaceModelVersion.h"
#include "wn/detail/MienWatchImpl.h"
#include "wn/math/Projection.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mienwatchtest {

constexpr float WIDTH = 1920.0f;
constexpr float HEIGHT = 1080.0f;

inline glm::mat4 cameraProjection(float focalLength)
{
    return wn::math::projMat(focalLength / WIDTH, WIDTH, HEIGHT, 1.0f, 0.1f, 1000.0f);
}

// (P V M (p, 1)).xy / w, written out.
inline glm::vec2 project(glm::mat4 const& projection, glm::mat4 const& view, glm::mat4 const& model, glm::vec3 const& p)
{
    const glm::vec4 clip = projection * (view * (model * glm::vec4(p, 1.0f)));
    return glm::vec2(clip.x / clip.w, clip.y / clip.w);
}

// The face data of every test, written once per process.
struct FaceData {
    face_testing::TempFolder root;
    face_testing::SyntheticFaceData data;
    boost::filesystem::path folder{data.write(root.path()).native()};
};

inline FaceData const& faceData()
{
    static const FaceData data;
    return data;
}

// Face data whose version 233 has expression patches (the identity patches again). No row of the version
// table has them: the model is loaded once from a record that says so, and the process-wide model cache,
// keyed by version number and folder, hands it to every tracker over this folder.
inline boost::filesystem::path const& expressionPatchesFolder()
{
    static const boost::filesystem::path folder = [] {
        static const face_testing::TempFolder root;
        face_testing::FaceDataOptions options;
        options.withExpressionPatches = true;
        const std::filesystem::path written = face_testing::SyntheticFaceData(options).write(root.path());
        mw::FaceModelVersion version = *mw::getFaceModelVersion(233);
        version.hasExpressionPatches = true;
        (void)mw::FaceModel::instance(version, wn::utils::NoProgressCallback(), written);
        return boost::filesystem::path(written.native());
    }();
    return folder;
}

inline wn::geo::Geo meshGeo(std::int32_t meshNumber)
{
    return faceData().data.face(meshNumber).geo();
}

inline std::vector<double> expressionArgs(unsigned variant)
{
    return faceData().data.face(112).knownExpressionArgs(variant);
}

// The vertex nearest to the middle of the geometry's box, and the box's middle and size.
struct GeoBox {
    glm::vec3 middle;
    float size;
    std::uint32_t middleVertex;
};

inline GeoBox boxOf(wn::geo::Geo const& geo)
{
    glm::vec3 low = geo.point(0);
    glm::vec3 high = geo.point(0);
    for (std::uint32_t v = 1; v < geo.pointsCount(); ++v) {
        low = glm::min(low, geo.point(v));
        high = glm::max(high, geo.point(v));
    }
    GeoBox box{(low + high) * 0.5f, glm::length(high - low), 0};
    for (std::uint32_t v = 1; v < geo.pointsCount(); ++v) {
        if (glm::length(geo.point(v) - box.middle) < glm::length(geo.point(box.middleVertex) - box.middle)) {
            box.middleVertex = v;
        }
    }
    return box;
}

// The face of mesh 112 turned about its middle by `degrees` and put `distance` face sizes in front of the
// camera, a little off its axis.
inline glm::mat4 facePose(float degrees = 10.0f, float distance = 3.0f)
{
    static const GeoBox box = boxOf(meshGeo(112));
    const glm::vec3 at(0.05f * box.size, -0.02f * box.size, -distance * box.size);
    return glm::translate(glm::mat4(1.0f), at) *
        glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::normalize(glm::vec3(0.2f, 1.0f, 0.1f))) *
        glm::translate(glm::mat4(1.0f), -box.middle);
}

struct Clip {
    explicit Clip(boost::filesystem::path faceDataFolder = faceData().folder) : folder(std::move(faceDataFolder))
    {
        camera.defaultProjection = cameraProjection(1000.0f);
    }

    boost::filesystem::path folder;
    enginetest::FakeGeoInput geo{meshGeo(112), 1};
    enginetest::FakeCameraInput camera;
    enginetest::FakeImageInput images;
    enginetest::FakeMask2DInput masks;
    std::shared_ptr<enginetest::RecordingResultsStorage> store =
        std::make_shared<enginetest::RecordingResultsStorage>();

    std::unique_ptr<wn::detail::MienWatchImpl> tracker() { return trackerOver(store); }
    std::unique_ptr<wn::detail::MienWatchImpl> trackerOver(std::shared_ptr<wn::SolidWatchResultsStorageI> results)
    {
        return std::make_unique<wn::detail::MienWatchImpl>(geo, camera, images, masks, folder, results);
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

} // namespace mienwatchtest
