// Entry point of every test executable: points HOME and the cache folder at a folder of the test
// binary's own before anything reads them, so tests never touch the real user's settings.
#include "testsupport/BuildTree.h"
#include "testsupport/LeakCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifdef CORVANE_TEST_SERIAL_OPENCV
#include <opencv2/core/utility.hpp>
#endif

int main(int argc, char** argv)
{
    const std::filesystem::path home =
        testsupport::buildTreePath("test-home") / std::string(testsupport::testExecutableName());
    std::filesystem::create_directories(home / "cache");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
#ifdef CORVANE_TEST_SERIAL_OPENCV
    // OpenCV is not built with ThreadSanitizer, which cannot see its worker pool synchronise: its
    // loops run on the calling thread, so every report left is about our own threads. One thread, not
    // 0: OpenCV reads 0 back as its default count, so a test that restores the count it read would
    // turn the pool back on.
    cv::setNumThreads(1);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    testsupport::checkLeaksBeforeExit();
    return result;
}
