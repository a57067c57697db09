// The identity and expression models and the texture basis of a version. A master version reads its
// group's files. Another version reads its converted data from the per-user caches folder, or converts the
// master's data onto its mesh once and writes it there, named after the contents of the sources it was
// converted from (so that it is never read for other contents) and replacing the older conversions of the
// same data. Each converted file is published whole (wn::utils::PartFile), so a reader finds the whole file
// or none and reads it without a lock, and nothing but the converted files stays behind: a conversion also
// removes the parts that killed writers left. Only what no other user can change is read (CachesFolder.h).
// That data is a cache, so a cached file that cannot be used (damaged, not of the size the mesh and the
// master's header give, or changeable by another user) is converted again, and a file or caches folder that
// cannot be written only costs a warning.
#include "ModsLoading.h"

#include "CachesFolder.h"
#include "ConvertedDataKey.h"
#include "FaceMeshLoading.h"
#include "logging/Logging.h"
#include "mw/FaceModelLoading.h"
#include "mw/model/ModelFile.h"
#include "mw/model/ModelReach.h"
#include "mw/model/ModsConversion.h"
#include "wn/Exceptions.h"
#include "wn/utils/PublishedFile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace mw {
namespace {

using Path = std::filesystem::path;

// A folder of that name counts; a status that cannot be told does not.
bool pathExists(Path const& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool isMasterVersion(FaceModelVersion const& version)
{
    return getMasterVersion(version.group).number == version.number;
}

// What the lock files that earlier versions wrote converted files under append to their names.
constexpr std::string_view LOCK_EXTENSION = ".lock";
constexpr char const* CONVERTED_EXTENSIONS[] = {".dat", ".obj"};

bool allHexDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A name of converted data as conversions name it: "_", a key and the extension after a stem and level.
bool isConvertedName(std::string const& name)
{
    const std::size_t keyed = 1 + detail::CONVERTED_DATA_KEY_DIGITS;
    for (std::string_view extension : CONVERTED_EXTENSIONS) {
        if (name.size() > keyed + extension.size() && name.ends_with(extension)) {
            const std::size_t key = name.size() - extension.size() - detail::CONVERTED_DATA_KEY_DIGITS;
            return name[key - 1] == '_' &&
                allHexDigits(std::string_view(name).substr(key, detail::CONVERTED_DATA_KEY_DIGITS));
        }
    }
    return false;
}

// The converted form of a data file of the face-data folder: its stem, "_", the level-of-detail name, "_"
// and the key of the sources it is converted from.
struct CachedName {
    std::string stemAndLevel;
    std::string key;
    std::string extension;

    std::string name() const { return stemAndLevel + "_" + key + extension; }
    // Another conversion of the same data: made from other contents, or named before keys were (stem and
    // level alone); or the lock file that earlier versions left beside such a file (its name and ".lock"),
    // whose conversion may be gone already. Each conversion replaces them, so the caches folder keeps one
    // file per data file and version.
    bool supersedes(std::string other) const
    {
        if (other.ends_with(LOCK_EXTENSION)) {
            other.resize(other.size() - LOCK_EXTENSION.size());
        }
        if (other == stemAndLevel + extension) {
            return true;
        }
        const std::size_t prefix = stemAndLevel.size() + 1;
        if (other.size() != prefix + key.size() + extension.size() || other == name() ||
            other.compare(0, prefix, stemAndLevel + "_") != 0 || !other.ends_with(extension)) {
            return false;
        }
        return allHexDigits(std::string_view(other).substr(prefix, key.size()));
    }
};

CachedName cachedName(std::string const& stem, FaceModelVersion const& version, std::string key, char const* extension)
{
    return {stem + "_" + version.levelOfDetailName, std::move(key), extension};
}

// Besides the data files themselves, a conversion reads the master's and the version's meshes (either
// form) and lips.
std::vector<Path> conversionSources(Path const& folder, FaceModelVersion const& version,
                                    std::vector<Path> const& dataFiles)
{
    std::vector<Path> sources = dataFiles;
    for (std::int32_t mesh : {getMasterVersion(version.group).meshNumber, version.meshNumber}) {
        const std::string name = "mesh" + std::to_string(mesh);
        for (char const* file : {".fbx", ".obj", "_upper_lip_vertices.csv", "_lower_lip_vertices.csv"}) {
            sources.push_back(folder / (name + file));
        }
    }
    return sources;
}

model::PointGroup pointGroup(std::vector<std::uint32_t> const& indices)
{
    return model::PointGroup(indices.begin(), indices.end());
}

std::uint32_t pointsOf(wn::geo::Geo const& geo)
{
    return static_cast<std::uint32_t>(geo.pointsCount());
}

// The master's per-point data carried onto the version's mesh; the lips of both meshes never borrow from
// each other.
model::ComputedMods convertMods(Path const& folder, geo::HModelGeo const& masterMesh, FaceModelVersion const& master,
                                FaceModelVersion const& version, wn::geo::Geo const& geo, model::ModsList const& mods,
                                std::vector<glm::dvec3> const& offsets, std::vector<bool> const& mask,
                                wn::utils::ProgressCallback const& progress)
{
    std::vector<std::uint32_t> masterUpper, masterLower, upper, lower;
    readLips(master.meshNumber, masterUpper, masterLower, folder);
    readLips(version.meshNumber, upper, lower, folder);
    return model::computeMods(masterMesh.geo, pointGroup(masterUpper), pointGroup(masterLower), geo, pointGroup(upper),
                              pointGroup(lower), mods, offsets, mask, progress);
}

// Whether the converted file is there to be read. One that another user could have changed is not: it is
// converted again and replaced. A folder in its place is left to its reader, which reports it.
bool isCached(Path const& file)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::exists(status)) {
        return false;
    }
    if (std::filesystem::is_directory(status) || detail::changeableByOwnerAlone(file)) {
        return true;
    }
    WN_LOG_WARN << "converted face data could have been changed by another user, converting it again: \""
                << file.string() << "\"";
    return false;
}

// Converted data of the caches folder, read by `read`(caches folder), which answers nothing when the
// files are not there (isCached). Data that cannot be read or is not of the size the mesh and the master's
// header give (damaged, converted from other data) is nothing too: the caller converts again. A caches
// folder that cannot be had, or that another user could change, is left to the write to report.
template <class Read>
auto readCached(std::string const& name, Read read) -> decltype(read(Path()))
{
    Path caches;
    try {
        caches = detail::privateCachesFolder();
    } catch (std::exception const&) {
        return std::nullopt;
    }
    try {
        return read(caches);
    } catch (std::exception const& error) {
        WN_LOG_WARN << "converted face data cannot be read, converting it again: \"" << (caches / name).string()
                    << "\". " << error.what();
    }
    return std::nullopt;
}

// Removes the files of the conversions `cached` supersedes. One that cannot be removed (another user's,
// say) only stays behind; a reader of a removed file keeps the file it opened. The lock files among them
// guard nothing of this version: earlier versions wrote converted files in place under them, and read them
// under them.
void removeSuperseded(Path const& caches, CachedName const& cached)
{
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(caches, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_regular_file(ignored) && cached.supersedes(entry->path().filename().string())) {
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

// Converted data stays usable when it cannot be written, nor the caches folder be had (no home folder, a
// file in its place, no right to create it, another user's): this load goes on, the next one converts
// again. `write`(path) writes the file's part and throws when it cannot write it whole (a full disk, a
// quota), so that a part cut short is removed, never published; a whole part is renamed to the file. The
// parts of converted data that dead writers left go first, and the conversions the file supersedes after it.
template <class Write>
void writeCached(CachedName const& cached, Write write)
{
    Path file = cached.name(); // named alone while the caches folder is not found
    try {
        const Path caches = detail::privateCachesFolder();
        file = caches / cached.name();
        wn::utils::removeAbandonedParts(caches, isConvertedName);
        wn::utils::PartFile part(file);
        write(part.path());
        part.publish();
        removeSuperseded(caches, cached);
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
        return model::MFModel(modsFile, offsetFile, descriptionFile, type, {pointsOf(geo), std::nullopt});
    }

    // Converted data has the version's points and the master's mods.
    const model::FieldSize converted{pointsOf(geo), model::MFModel::readFileSize(modsFile, type).modsPerVertex};
    const std::string key = detail::convertedDataKey(
        conversionSources(folder, version, withOffset ? std::vector{modsFile, offsetFile} : std::vector{modsFile}));
    const CachedName modsName = cachedName(stem, version, key, ".dat");
    const CachedName offsetName = cachedName(offsetStem, version, key, ".obj");
    const std::string cachedMods = modsName.name();
    const std::string cachedOffset = offsetName.name();
    // An offset file is written only for a model with an offset, so it is asked for only then: converted
    // identity models are reused too.
    auto cached = readCached(cachedMods, [&](Path const& caches) -> std::optional<model::MFModel> {
        if (!isCached(caches / cachedMods) || (withOffset && !isCached(caches / cachedOffset))) {
            return std::nullopt;
        }
        return model::MFModel(caches / cachedMods, withOffset ? caches / cachedOffset : Path(), descriptionFile, type,
                              converted);
    });
    if (cached) {
        return std::move(*cached);
    }

    const FaceModelVersion master = getMasterVersion(version.group);
    const geo::HModelGeo masterMesh = detail::loadMesh(master.meshNumber, folder, true, true, true);
    const model::MFModel masterModel(modsFile, offsetFile, descriptionFile, type,
                                     {pointsOf(masterMesh.geo), converted.modsPerVertex});
    const model::ComputedMods computed = convertMods(folder, masterMesh, master, version, geo, masterModel.getMods(),
                                                     masterModel.getBaseOffset(), {}, progress);
    model::MFModel result(computed.mods, computed.baseOffset, masterModel.piecewiseLinearArgsCount(),
                          masterModel.modsByPiecewiseLinearArg());
    // The interpolation can magnify what it carries: the master's data is refused for what it converts to.
    model::requireFiniteReach(result.reach(), modsFile, "model file");
    // The offset goes first: a reader that finds the model file finds the whole offset beside it.
    if (result.hasBaseOffset()) {
        writeCached(offsetName, [&](Path const& part) { result.saveBaseOffsetChecked(part); });
    }
    writeCached(modsName, [&](Path const& file) { result.saveMods(file, type); });
    return result;
}

model::HModelOptions readOptions(Path const& path, std::size_t argsCount)
{
    if (!pathExists(path)) {
        return model::HModelOptions(argsCount);
    }
    model::HModelOptions options = model::readHModelOptions(path);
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
        return model::TextureModel(dataFile, {pointsOf(faceMesh.geo), std::nullopt});
    }

    const model::FieldSize converted{pointsOf(faceMesh.geo), model::TextureModel::readFileSize(dataFile).modsPerVertex};
    const CachedName cachedBasis =
        cachedName(stem, version, detail::convertedDataKey(conversionSources(folder, version, {dataFile})), ".dat");
    const std::string cachedFile = cachedBasis.name();
    auto cached = readCached(cachedFile, [&](Path const& caches) -> std::optional<model::TextureModel> {
        if (!isCached(caches / cachedFile)) {
            return std::nullopt;
        }
        return model::TextureModel(caches / cachedFile, converted);
    });
    if (cached) {
        return cached;
    }

    const FaceModelVersion master = getMasterVersion(version.group);
    const geo::HModelGeo masterMesh = detail::loadMesh(master.meshNumber, folder, true, true, true);
    const model::TextureModel masterBasis(dataFile, {pointsOf(masterMesh.geo), converted.modsPerVertex});
    const model::ComputedMods computed =
        convertMods(folder, masterMesh, master, version, faceMesh.geo, masterBasis.getModsStdVec(),
                    masterBasis.getMeanStdVec(), masterBasis.getMask(), progress);
    model::TextureModel result(computed.mask, computed.baseOffset, computed.mods);
    model::requireFiniteReach(result.reach(), dataFile, "texture model file");
    writeCached(cachedBasis, [&](Path const& file) { result.save(file); });
    return result;
}

} // namespace mw
