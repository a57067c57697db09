// The synthetic face data (every face-model version), written once per process, and a camera of
// photographs for the face families.
#pragma once

#include "Host.h"

#include "face_testing/SyntheticFace.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"

#include <glm/mat4x4.hpp>

#include <string>
#include <thread>
#include <vector>

namespace capi_test {

// The default version's mesh.
inline constexpr int FACE_MESH = 112;

struct FaceDataFolder {
    FaceDataFolder() : folder(data.write(root.path()).string()) {}

    face_testing::TempFolder root;
    face_testing::SyntheticFaceData data;
    std::string folder; // root/face_data
};

inline FaceDataFolder const& faceData()
{
    static const FaceDataFolder data;
    return data;
}

inline face_testing::SyntheticFace const& syntheticFace()
{
    return faceData().data.face(FACE_MESH);
}

// Photographs of 1920 × 1080 pixels with an identity view and `focalLength` pixels; records the calls, the
// `data` each callback received and the threads they ran on.
struct FaceCamera {
    explicit FaceCamera(float focalLength = 2000.0f)
        : projection(toC(face_testing::faceCamera(glm::mat4(1.0f), focalLength, 1920.0f, 1080.0f).projection))
    {}

    wn_TrackerCameraInput input()
    {
        return {this,
                [](void* d, wn_frame_t) {
                    self<FaceCamera>(d).note(d);
                    return self<FaceCamera>(d).projection;
                },
                [](void* d, wn_frame_t) {
                    self<FaceCamera>(d).note(d);
                    return identityMat();
                },
                [](void* d) {
                    self<FaceCamera>(d).note(d);
                    ++self<FaceCamera>(d).imageSizeCalls;
                    return wn_ImageSize{1920, 1080};
                }};
    }

    void note(void* d)
    {
        data.push_back(d);
        threads.push_back(std::this_thread::get_id());
    }

    wn_mat4x4 projection;
    std::vector<void*> data;
    std::vector<std::thread::id> threads;
    int imageSizeCalls = 0;
};

// The face 60 cm in front of the camera, turned by `yaw` radians.
inline glm::mat4 facePose(double yaw = 0.0, double pitch = 0.0)
{
    return face_testing::poseMatrix({pitch, yaw, 0.0}, {0.0, 0.0, -60.0});
}

} // namespace capi_test
