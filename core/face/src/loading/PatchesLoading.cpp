// The patch data of a version: optional, so data that cannot be used leaves the version without patches.
#include "mw/FaceModelLoading.h"

#include "logging/Logging.h"
#include "wn/Exceptions.h"

#include <exception>
#include <filesystem>
#include <new>
#include <string>

namespace mw {
namespace {

// The patches of the file when it can be read and is for a mesh of `pointsCount` points. Deciphering a
// damaged file throws: that too is patch data that cannot be read. Patches refused for their reach are
// logged with the file's name.
std::optional<model::Patches> readPatches(std::filesystem::path const& file, std::uint64_t pointsCount,
                                          model::PatchesVersion version, wn::utils::ProgressCallback const& progress)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    try {
        std::optional<model::Patches> patches = model::Patches::load(file, version, progress);
        if (patches && patches->verticesCount() == pointsCount) {
            return patches;
        }
    } catch (std::bad_alloc const&) {
        throw;
    } catch (wn::exceptions::ModelLoadingException const& error) {
        WN_LOG_WARN << error.what(); // patches that cannot stay finite, named with their file
    } catch (std::exception const&) {}
    return std::nullopt;
}

} // namespace

model::Patches loadPatches(bool identity, std::uint64_t pointsCount, FaceModelVersion const& version,
                           std::filesystem::path const& folder, wn::utils::ProgressCallback const& progress)
{
    if (!identity && !version.hasExpressionPatches) {
        return model::Patches::empty(pointsCount);
    }
    const std::filesystem::path file = folder /
        (std::string(identity ? "mf" : "mw") + "_patch_mods" + std::to_string(version.patchesVersion.getId()) + ".dat");
    if (std::optional<model::Patches> patches = readPatches(file, pointsCount, version.patchesVersion, progress)) {
        return std::move(*patches);
    }
    WN_LOG_WARN << "Loading patch mods failed.";
    return model::Patches::empty(pointsCount);
}

} // namespace mw
