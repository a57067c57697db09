// The folder the example's tests write their files in.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

namespace box_tracking_test {

// One folder per process: test runs of several checkouts may share the temporary folder.
inline std::filesystem::path outputFolder()
{
    const auto folder =
        std::filesystem::temp_directory_path() / ("corvane-box-tracking-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace box_tracking_test
