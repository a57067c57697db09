// Shared helpers of the face fitter's tests: the synthetic face data written once per process, a camera
// of photographs with known projections, and the fitter over both.
#pragma once

#include "face_testing/SyntheticFace.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "wn/MienForge.h"
#include "wn/detail/MienForgeImpl.h"

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>

#include <map>
#include <memory>
#include <utility>

namespace mienforge_test {

inline constexpr float WIDTH = 1920.0f;
inline constexpr float HEIGHT = 1080.0f;
inline constexpr float FOCAL_LENGTH = 2000.0f;
// The default version's mesh.
inline constexpr int MESH = 112;

struct FaceDataFolder {
    explicit FaceDataFolder(face_testing::FaceDataOptions options = {})
        : data(std::move(options)), folder(data.write(root.path()).native())
    {}
    face_testing::TempFolder root;
    face_testing::SyntheticFaceData data;
    boost::filesystem::path folder;
};

// The full fixture, written once per process.
inline FaceDataFolder const& faceData()
{
    static const FaceDataFolder data;
    return data;
}

inline face_testing::SyntheticFace const& face()
{
    return faceData().data.face(MESH);
}

// Photographs of 1920 × 1080 pixels with an identity view and 2000 px focal length unless set otherwise.
class FakeCamera : public wn::MienForgeCameraInputI {
public:
    glm::mat4 projection(int frame) const override
    {
        ++calls;
        const auto found = focalLengths.find(frame);
        return face_testing::faceCamera(glm::mat4(1.0f), found == focalLengths.end() ? FOCAL_LENGTH : found->second,
                                        WIDTH, HEIGHT)
            .projection;
    }
    glm::mat4 view(int /*frame*/) const override
    {
        ++calls;
        return viewMatrix;
    }
    std::pair<std::size_t, std::size_t> imageSize(int /*frame*/) const override
    {
        ++calls;
        return {static_cast<std::size_t>(WIDTH), static_cast<std::size_t>(HEIGHT)};
    }

    std::map<int, float> focalLengths;
    glm::mat4 viewMatrix{1.0f};
    mutable int calls = 0;
};

// The face 60 cm in front of the camera, turned by `yaw` radians.
inline glm::mat4 facePose(double yaw = 0.0, double pitch = 0.0)
{
    return face_testing::poseMatrix({pitch, yaw, 0.0}, {0.0, 0.0, -60.0});
}

inline std::unique_ptr<wn::detail::MienForgeImpl> makeImpl(FakeCamera const& camera)
{
    return std::make_unique<wn::detail::MienForgeImpl>(camera, faceData().folder);
}

} // namespace mienforge_test
