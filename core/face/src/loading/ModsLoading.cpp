// The identity and expression models and the texture basis of a version. A master version reads its
// group's files. Another version reads its converted data from the per-user caches folder, or converts the
// master's data onto its mesh once and writes it there; that data is a cache, so a cached file that cannot
// be used is converted again and a file that cannot be written only costs a warning.
#include "ModsLoading.h"

#include "FaceMeshLoading.h"
#include "logging/Logging.h"
#include "mw/FaceModelLoading.h"
#include "mw/model/ModelFile.h"
#include "mw/model/ModsConversion.h"
#include "wn/Exceptions.h"
#include "wn/utils/Paths.h"

#include <boost/filesystem/operations.hpp>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace mw {
namespace {

using Path = boost::filesystem::path;

// A folder of that name counts; a status that cannot be told does not.
bool pathExists(Path const& path)
{
    boost::system::error_code error;
    return boost::filesystem::exists(path, error);
}

bool isMasterVersion(FaceModelVersion const& version)
{
    return getMasterVersion(version.group).number == version.number;
}

// The converted form of a data file of the face-data folder: its stem, "_" and the level-of-detail name.
Path cachedPath(std::string const& stem, FaceModelVersion const& version, char const* extension)
{
    return wn::utils::determineCorvaneCachesDir() / (stem + "_" + version.levelOfDetailName + extension);
}

model::PointGroup pointGroup(std::vector<std::uint32_t> const& indices)
{
    return model::PointGroup(indices.begin(), indices.end());
}

// The master's per-point data carried onto the version's mesh; the lips of both meshes never borrow from
// each other.
model::ComputedMods convertMods(Path const& folder, FaceModelVersion const& master, FaceModelVersion const& version,
                                wn::geo::Geo const& geo, model::ModsList const& mods,
                                std::vector<glm::dvec3> const& offsets, std::vector<bool> const& mask,
                                wn::utils::ProgressCallback const& progress)
{
    const geo::HModelGeo masterMesh = detail::loadMesh(master.meshNumber, folder, true, true, true);
    std::vector<std::uint32_t> masterUpper, masterLower, upper, lower;
    readLips(master.meshNumber, masterUpper, masterLower, folder);
    readLips(version.meshNumber, upper, lower, folder);
    return model::computeMods(masterMesh.geo, pointGroup(masterUpper), pointGroup(masterLower), geo, pointGroup(upper),
                              pointGroup(lower), mods, offsets, mask, progress);
}

std::size_t pointsOf(model::MFModel const& model)
{
    return model.verticesCount();
}

std::size_t pointsOf(model::TextureModel const& textureBasis)
{
    return textureBasis.pointsCount();
}

// Cached data that cannot be read or is not for a mesh of `pointsCount` points (cut short by a killed
// process, damaged, left by other data) is nothing: the caller converts again.
template <class Read>
auto readCached(Path const& file, std::size_t pointsCount, Read read) -> std::optional<decltype(read())>
{
    try {
        auto value = read();
        if (pointsOf(value) == pointsCount) {
            return value;
        }
        WN_LOG_WARN << "converted face data does not fit the face mesh, converting it again: \"" << file.string()
                    << "\"";
    } catch (std::exception const& error) {
        WN_LOG_WARN << "converted face data cannot be read, converting it again: \"" << file.string() << "\". "
                    << error.what();
    }
    return std::nullopt;
}

// Converted data stays usable when it cannot be written: this load goes on, the next one converts again.
template <class Write>
void writeCached(Path const& file, Write write)
{
    try {
        write();
    } catch (std::exception const& error) {
        WN_LOG_WARN << "converted face data cannot be written: \"" << file.string() << "\". " << error.what();
    }
}

model::MFModel getModel(FaceModelVersion const& version, wn::geo::Geo const& geo, Path const& folder,
                        std::string const& stem, std::string const& offsetStem, bool withOffset,
                        std::string const& descriptionStem, wn::utils::ProgressCallback const& progress,
                        model::ModsTypes type)
{
    const Path modsFile = folder / (stem + ".dat");
    const Path offsetFile = withOffset ? folder / (offsetStem + ".obj") : Path();
    const Path descriptionFile = folder / (descriptionStem + ".dat");
    if (isMasterVersion(version)) {
        return model::MFModel(modsFile, offsetFile, descriptionFile, type, false);
    }

    const Path cachedMods = cachedPath(stem, version, ".dat");
    const Path cachedOffset = cachedPath(offsetStem, version, ".obj");
    // An offset file is written only for a model with an offset, so it is asked for only then: converted
    // identity models are reused too.
    if (pathExists(cachedMods) && (!withOffset || pathExists(cachedOffset))) {
        auto cached = readCached(cachedMods, geo.pointsCount(), [&] {
            return model::MFModel(cachedMods, withOffset ? cachedOffset : Path(), descriptionFile, type, true);
        });
        if (cached) {
            return std::move(*cached);
        }
    }

    const model::MFModel master(modsFile, offsetFile, descriptionFile, type, false);
    const model::ComputedMods converted = convertMods(folder, getMasterVersion(version.group), version, geo,
                                                      master.getMods(), master.getBaseOffset(), {}, progress);
    model::MFModel result(converted.mods, converted.baseOffset, master.piecewiseLinearArgsCount(),
                          master.modsByPiecewiseLinearArg());
    // The offset goes first: a reader that finds the model file finds the whole offset beside it.
    if (result.hasBaseOffset()) {
        writeCached(cachedOffset, [&] {
            result.saveBaseOffset(cachedOffset);
            if (!boost::filesystem::is_regular_file(cachedOffset)) {
                throw wn::exceptions::ModelLoadingException("failed to write model offset file");
            }
        });
    }
    writeCached(cachedMods, [&] { result.saveMods(cachedMods, type); });
    return result;
}

model::HModelOptions readOptions(Path const& path, std::size_t argsCount)
{
    if (!pathExists(path)) {
        return model::HModelOptions(argsCount);
    }
    model::HModelOptions options = model::readHModelOptions(detail::toStdPath(path));
    // The solvers index the options by argument.
    if (options.activationFunctions.size() != argsCount) {
        throw wn::exceptions::ModelLoadingException("model options file does not match the model");
    }
    return options;
}

} // namespace

namespace detail {

ModsData loadMods(FaceModelVersion const& version, geo::HModelGeo const& faceMesh, Path const& folder, bool identity,
                  wn::utils::ProgressCallback const& progress)
{
    const std::int32_t number = identity ? version.identityModsNumber : version.expressionModsNumber;
    const std::string stem = std::string(identity ? "mf" : "mw") + "_mods" + std::to_string(number);
    model::MFModel model = getModel(version, faceMesh.geo, folder, stem, stem + "_mesh_offset",
                                    version.expressionModsHaveMeshOffset && !identity, stem + "_description", progress,
                                    model::ModsTypes::MF02);
    model::HModelOptions options = readOptions(folder / (stem + "_options.dat"), model.argsCount());
    model::HModelOptions trackingOptions = readOptions(folder / (stem + "_tracking_options.dat"), model.argsCount());
    return ModsData{std::move(model), std::move(options), std::move(trackingOptions)};
}

} // namespace detail

std::optional<model::TextureModel> loadTBMods(FaceModelVersion const& version, geo::HModelGeo const& faceMesh,
                                              Path const& folder, wn::utils::ProgressCallback const& progress)
{
    if (version.textureBasisNumber < 0) {
        return std::nullopt;
    }
    const std::string stem = "tb_mods" + std::to_string(version.textureBasisNumber);
    const Path dataFile = folder / (stem + ".dat");
    if (isMasterVersion(version)) {
        return model::TextureModel(dataFile, false);
    }

    const Path cachedFile = cachedPath(stem, version, ".dat");
    if (pathExists(cachedFile)) {
        auto cached =
            readCached(cachedFile, faceMesh.geo.pointsCount(), [&] { return model::TextureModel(cachedFile, true); });
        if (cached) {
            return cached;
        }
    }

    const model::TextureModel master(dataFile, false);
    const model::ComputedMods converted =
        convertMods(folder, getMasterVersion(version.group), version, faceMesh.geo, master.getModsStdVec(),
                    master.getMeanStdVec(), master.getMask(), progress);
    model::TextureModel result(converted.mask, converted.baseOffset, converted.mods);
    writeCached(cachedFile, [&] { result.save(cachedFile); });
    return result;
}

} // namespace mw
