// The files of a face model: the model file, its description and its base-offset OBJ.
#include "mw/model/MFModel.h"

#include "mw/geo/MeshFiles.h"
#include "mw/model/DataFileCoding.h"
#include "mw/model/ModelFile.h"
#include "mw/model/ModelReach.h"
#include "wn/Exceptions.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mw::model {
namespace {

[[noreturn]] void throwLoading(char const* message)
{
    throw wn::exceptions::ModelLoadingException(message);
}

// The points of the offset OBJ in flat order.
std::vector<glm::vec3> readBaseOffset(std::filesystem::path const& path)
{
    // Every reading failure of the OBJ is turned into the one loading error below.
    try {
        return mw::geo::readObj(path.string()).geo.geoVertices();
    } catch (wn::exceptions::ModelLoadingException const&) {
    } catch (std::invalid_argument const&) { // a face-vertex number that is not a number
    } catch (std::out_of_range const&) {}
    throwLoading("failed to read model offset file");
}

// A path exists unless its status says that it is missing or cannot be told.
bool pathExists(std::filesystem::path const& path)
{
    // The error_code overload reports an unknown status as false instead of throwing.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The magic of the model file type, or the reading errors.
void readMagic(std::istream& in, ModsTypes type)
{
    const std::string_view expectedMagic = modsTypeHeader(type);
    if (!in) {
        throwLoading("failed to read model file");
    }
    // Reads exactly as many bytes as the expected magic has; a short file fails the read.
    std::string magic(expectedMagic.size(), '\0');
    if (!in.read(magic.data(), static_cast<std::streamsize>(magic.size())) || magic != expectedMagic) {
        throwLoading("invalid model file header");
    }
}

// P and K of the model; both 0 means every mod column is linear.
struct Description {
    std::uint64_t piecewiseLinearArgs = 0;
    std::uint64_t modsPerPiecewiseLinearArg = 0;
};

// "MFE3", then P and K. Numbers missing after the header are not reported (they stay 0), but piecewise-linear
// arguments without knots are refused.
Description readDescription(std::filesystem::path const& path)
{
    // No description path, or no such file, gives a model whose columns are all linear.
    Description description;
    if (path.empty() || !pathExists(path)) {
        return description;
    }
    std::ifstream in(path.string());
    // A directory can open as a stream on some systems, so it is refused separately.
    if (!in || std::filesystem::is_directory(path)) {
        throwLoading("failed to read model description file");
    }
    in.imbue(std::locale::classic());
    std::string header;
    in >> header;
    if (header != MODEL_DESCRIPTOR_HEADER) {
        throwLoading("invalid model description file");
    }
    // Reading stops at the first number that is missing or unreadable; what is not read stays 0.
    in >> description.piecewiseLinearArgs >> description.modsPerPiecewiseLinearArg;
    if (description.piecewiseLinearArgs != 0 && description.modsPerPiecewiseLinearArg == 0) {
        throwLoading("invalid model description file");
    }
    return description;
}

// One "v x y z" line per vertex in the default notation of a stream (six significant digits) and, whatever
// the process's locale, a point as decimal separator.
std::string baseOffsetObj(std::vector<glm::vec3> const& baseOffset)
{
    // The classic locale keeps a point as the decimal separator, as the OBJ reader expects.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (glm::vec3 const& offset : baseOffset) {
        out << "v " << offset.x << ' ' << offset.y << ' ' << offset.z << '\n';
    }
    return std::move(out).str();
}

} // namespace

// The offset is read before the model so readModel can compare vertex counts, and the description
// before it because P and K decide how the columns split.
MFModel::MFModel(std::filesystem::path const& modelFile, std::filesystem::path const& baseOffsetFile,
                 std::filesystem::path const& descriptionFile, ModsTypes type, FieldSize const& expected,
                 FaceSecrets const& secrets)
{
    if (!baseOffsetFile.empty()) {
        baseOffset = readBaseOffset(baseOffsetFile);
        requireFiniteReach(baseOffsetReach(), baseOffsetFile, "model offset file");
    }
    const Description description = readDescription(descriptionFile);
    piecewiseLinearArgs = description.piecewiseLinearArgs;
    modsPerPiecewiseLinearArg = description.modsPerPiecewiseLinearArg;
    readDataFile(modelFile, [&](std::istream& in) { readModel(in, type, expected, secrets); });
    // The reach is checked only once the mods and offset are both in place, since it bounds their
    // sum.
    requireFiniteReach(reach(), modelFile, "model file");
}

// Reads only the magic and the size header of the mods block, not the values.
FieldSize MFModel::readFileSize(std::filesystem::path const& modelFile, ModsTypes type, FaceSecrets const& secrets)
{
    FieldSize size;
    readDataFile(modelFile, [&](std::istream& in) {
        readMagic(in, type);
        size = readModsBlockSize(in, secrets);
    });
    return size;
}

std::string_view modsTypeHeader(ModsTypes type)
{
    const auto index = static_cast<std::size_t>(type);
    // A type beyond the header table fails here instead of reading past its end.
    WN_CHECK_ARGUMENT(index < modsTypesToHeader.size());
    return modsTypesToHeader[index];
}

// Values are written vertex by vertex, each mod as x, y, z floats, after the first four characters
// of the magic.
void exportMods(std::filesystem::path const& path, ModsList const& mods, std::string_view magic,
                FaceSecrets const& secrets)
{
    WN_CHECK_ARGUMENT(!mods.empty());
    WN_CHECK_ARGUMENT(mods.size() <= UINT32_MAX);
    WN_CHECK_ARGUMENT(magic.size() >= 4);
    const std::size_t modsPerVertex = mods.front().size();
    WN_CHECK_ARGUMENT(modsPerVertex > 0 && modsPerVertex <= UINT32_MAX);
    // Both counts must fit 32 bits, as checked above.
    ModsField field{static_cast<std::uint32_t>(mods.size()), static_cast<std::uint32_t>(modsPerVertex), {}};
    field.values.reserve(3 * mods.size() * modsPerVertex);
    for (auto const& vertexMods : mods) {
        WN_CHECK_ARGUMENT(vertexMods.size() == modsPerVertex);
        for (glm::dvec3 const& mod : vertexMods) {
            field.values.insert(field.values.end(),
                                {static_cast<float>(mod.x), static_cast<float>(mod.y), static_cast<float>(mod.z)});
        }
    }
    const std::string bytes = std::string(magic.substr(0, 4)) + modsBlock(field, secrets);
    if (!writeDataFile(path, bytes)) {
        throwLoading("failed to write model file");
    }
}

void MFModel::readModel(std::istream& in, ModsTypes type, FieldSize const& expected, FaceSecrets const& secrets)
{
    readMagic(in, type);
    const ModsField field = readModsBlock(in, expected, secrets);
    const std::size_t vertices = field.vertices;
    const std::size_t modsPerVertex = field.modsPerVertex;
    if (piecewiseLinearArgs != 0 &&
        (modsPerPiecewiseLinearArg == 0 || piecewiseLinearArgs > modsPerVertex / modsPerPiecewiseLinearArg)) {
        throwLoading("invalid model description file");
    }
    if (!baseOffset.empty() && baseOffset.size() != vertices) {
        throwLoading("model offset: vertex count mismatch");
    }

    const std::size_t knotColumns = piecewiseLinearArgs * modsPerPiecewiseLinearArg;
    const std::size_t linearColumns = modsPerVertex - knotColumns;
    // Both matrices are built in locals, so the members change only after every value has been
    // placed.
    ColumnMajorMatrix linear{3 * vertices, linearColumns, std::vector<float>(3 * vertices * linearColumns)};
    ColumnMajorMatrix knots{3 * vertices, knotColumns, std::vector<float>(3 * vertices * knotColumns)};
    float const* value = field.values.data();
    // The values come vertex-major, mods in order, x, y, z each, the same order exportMods writes.
    for (std::size_t v = 0; v < vertices; ++v) {
        for (std::size_t m = 0; m < modsPerVertex; ++m) {
            float* column = m < linearColumns ? linear.column(m) : knots.column(m - linearColumns);
            for (std::size_t c = 0; c < 3; ++c) {
                column[3 * v + c] = *value++;
            }
        }
    }
    linearMods = std::move(linear);
    piecewiseLinearMods = std::move(knots);
}

// Writes the mods in the order getMods rebuilds, with the type's magic.
void MFModel::saveMods(std::filesystem::path const& path, ModsTypes type, FaceSecrets const& secrets) const
{
    exportMods(path, getMods(), modsTypeHeader(type), secrets);
}

void MFModel::saveBaseOffset(std::filesystem::path const& path) const
{
    // Whether the file was written is not reported.
    writeDataFile(path, baseOffsetObj(baseOffset));
}

// The same file as saveBaseOffset, but a failed write throws.
void MFModel::saveBaseOffsetChecked(std::filesystem::path const& path) const
{
    if (!writeDataFile(path, baseOffsetObj(baseOffset))) {
        throwLoading("failed to write model offset file");
    }
}

} // namespace mw::model
