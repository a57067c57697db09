// Paths in the build and source trees, found from where the running test executable lies. Tests are
// compiled with relative paths only, so a clone at another path reuses the compiler cache's objects.
#pragma once

#include <filesystem>
#include <string_view>

namespace testsupport {

// The running test executable's name, e.g. "pose_tests".
std::string_view testExecutableName();

// A path relative to the top of the build folder (CMake's corvane_build_tree_path gives one).
std::filesystem::path buildTreePath(std::string_view relative);

// A path relative to the top of the source tree (CMake's corvane_source_tree_path gives one).
std::filesystem::path sourceTreePath(std::string_view relative);

} // namespace testsupport
