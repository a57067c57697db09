// The rigid tracker's controls read the head's masks and proportions from the core's face data when the
// plug-in builds its effects; every process of these tests gives the core synthetic face data in a
// folder of its own.
#include "face_testing/ScopedEnvironmentVariable.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FaceDataEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<DataFolder>();
        folder_->data.write(folder_->root.path());
    }
    void TearDown() override { folder_.reset(); }

private:
    struct DataFolder {
        face_testing::TempFolder root;
        face_testing::ScopedEnvironmentVariable dataPath{"CORVANE_DATA_PATH", root.path().string()};
        face_testing::SyntheticFaceData data;
    };
    std::unique_ptr<DataFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new FaceDataEnvironment);

} // namespace
