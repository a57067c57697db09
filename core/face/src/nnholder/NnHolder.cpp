// The process-wide landmark detector and the one-time preload of its models.
#include "nnholder/NnHolder.h"

#include "facenn/onnx/Runtime.h"
#include "logging/Logging.h"
#include "wn/utils/Paths.h"

#include <exception>
#include <filesystem>
#include <memory>

namespace nnholder {

namespace {

constexpr unsigned DETECTOR_WIDTH = 1280;
constexpr unsigned DETECTOR_HEIGHT = 720;

bool isRegularFile(std::filesystem::path const& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}

std::unique_ptr<facenn::LandmarkDetector> buildDetector(OptionalFolder const& base)
{
    try {
        // The environment first, so that it outlives the detector at unload.
        facenn::onnx::details::Env::env();
        const std::string faces = detail::loadAndDecryptModel(facesNnPath(base));
        const std::string landmarks = detail::loadAndDecryptModel(landmarksNnPath(base));
        return std::make_unique<facenn::LandmarkDetector>(faces, landmarks, DETECTOR_WIDTH, DETECTOR_HEIGHT, true);
    } catch (std::exception const& error) {
        WN_LOG_WARN << "Face Detector construction failed: " << error.what();
        throw;
    } catch (...) {
        WN_LOG_WARN << "Face Detector construction failed: unknown error";
        throw;
    }
}

bool firstPreload(OptionalFolder const& base) noexcept
{
    try {
        if (!facenn::LandmarkDetector::implementationAvailable()) {
            WN_LOG_WARN << "Align face is unavailable on Windows 7 due to ONNX runtime incompatibility.";
            return false;
        }
        if (!isRegularFile(facesNnPath(base)) || !isRegularFile(landmarksNnPath(base))) {
            return false;
        }
        landmarkDetectorWithInit(base);
        return true;
    } catch (...) {
        // Already logged by the build; the answer is simply "not preloaded".
        return false;
    }
}

} // namespace

std::filesystem::path nnDirPath(OptionalFolder const& base)
{
    return (base ? *base : wn::utils::toStdPath(wn::utils::getCurrentDataPath())) / "nn";
}

std::filesystem::path facesNnPath(OptionalFolder const& base)
{
    return nnDirPath(base) / "faces.dat";
}

std::filesystem::path landmarksNnPath(OptionalFolder const& base)
{
    return nnDirPath(base) / "landmarks.dat";
}

bool preloadNnModels(OptionalFolder const& base) noexcept
{
    // Both of the attempt's outcomes are settled under this one guard: a second caller, also on another
    // thread, waits for the first attempt and gets its answer.
    static const bool preloaded = firstPreload(base);
    return preloaded;
}

facenn::LandmarkDetector& landmarkDetectorWithInit(OptionalFolder const& base)
{
    // A build that throws leaves the guard open, so the next call tries again.
    static const std::unique_ptr<facenn::LandmarkDetector> detector = buildDetector(base);
    return *detector;
}

} // namespace nnholder
