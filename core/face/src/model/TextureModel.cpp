// Texture-basis files: "TB01", V, M and the two cipher lengths as scrambled words, then the enciphered
// mask bytes and the enciphered, compressed field (all means first, then each point's basis vectors).
#include "mw/model/TextureModel.h"

#include "mw/model/DataFileCoding.h"
#include "mw/model/ModelCipher.h"
#include "mw/model/ModelReach.h"
#include "mw/model/ModsCompression.h"
#include "wn/Exceptions.h"

#include <istream>
#include <optional>
#include <string_view>

namespace mw::model {
namespace {

// Every texture-basis file starts with these four bytes. readHeader compares them before any
// scrambled word is read, and save writes them first.
constexpr std::string_view MAGIC = "TB01";

// Every failure in this file is reported as a ModelLoadingException carrying the given message,
// including a failed write in save.
[[noreturn]] void throwLoading(char const* message)
{
    throw wn::exceptions::ModelLoadingException(message);
}

// A word that cannot be read throws instead of falling back to a default value. Each header word
// after the magic goes through here.
std::uint32_t readWord(std::istream& in, ScramblerConstants const& constants)
{
    const std::optional<std::uint32_t> word = readScrambledWord(in, constants);
    if (!word) {
        throwLoading("failed to read texture model file");
    }
    return *word;
}

// A short read of the cipher throws before any deciphering. The returned plaintext is checked by
// each caller against the size it needs.
std::string readDeciphered(std::istream& in, std::uint32_t length, CipherSecrets const& secrets)
{
    std::string cipher;
    if (!readExactly(in, length, cipher)) {
        throwLoading("failed to read texture model file");
    }
    return decryptModel(cipher, secrets);
}

// The magic, V and M.
FieldSize readHeader(std::istream& in, FaceSecrets const& secrets)
{
    // A stream that has already failed counts as a read failure rather than as a bad header.
    if (!in) {
        throwLoading("failed to read texture model file");
    }
    // A short read and a wrong sequence of bytes are both treated as a bad header.
    std::string magic(MAGIC.size(), '\0');
    if (!in.read(magic.data(), static_cast<std::streamsize>(magic.size())) || magic != MAGIC) {
        throwLoading("invalid texture model file header");
    }
    // modsPerVertex is always filled here, so the dereference of it in readModel holds for every
    // header read through this function.
    FieldSize size;
    size.vertices = readWord(in, secrets.scrambler);
    size.modsPerVertex = readWord(in, secrets.scrambler);
    return size;
}

// Floats per point of the field: the mean, then M basis vectors.
std::uint64_t fieldWidth(std::uint64_t modsCount)
{
    // For example, M = 10 gives 3 · 10 + 3 = 33 floats per point: three for the mean and thirty
    // for the ten basis vectors.
    return 3 * modsCount + 3;
}

} // namespace

// Each point's means and basis vectors are transposed into a layout where basis vector j takes one
// block of 3 · points floats. The number of columns is taken from the first point; an empty list
// gives zero columns.
TextureModel::TextureModel(std::vector<bool> const& mask, std::vector<glm::dvec3> const& means,
                           std::vector<std::vector<glm::dvec3>> const& modsList)
    : mask(mask), modsColumns(modsList.empty() ? 0 : modsList.front().size())
{
    const std::size_t points = mask.size();
    // Sizes that don't match are reported as a loading error, even though the data comes from
    // memory rather than from a file.
    if (means.size() != points || modsList.size() != points) {
        throwLoading("invalid texture model file");
    }
    for (auto const& pointMods : modsList) {
        // Every point must carry as many basis vectors as the first one, or the flat layout below
        // would be misindexed.
        WN_CHECK_ARGUMENT(pointMods.size() == modsColumns);
    }
    // Means are narrowed to float and flattened as x, y, z per point.
    mean.reserve(3 * points);
    for (glm::dvec3 const& m : means) {
        mean.insert(mean.end(), {static_cast<float>(m.x), static_cast<float>(m.y), static_cast<float>(m.z)});
    }
    // For example, with 2 points and 2 columns the index is j · 6 + 3v + c, so point 1's second
    // vector goes to mods[9..11].
    mods.resize(3 * points * modsColumns);
    for (std::size_t v = 0; v < points; ++v) {
        for (std::size_t j = 0; j < modsColumns; ++j) {
            for (int c = 0; c < 3; ++c) {
                mods[j * 3 * points + 3 * v + c] = static_cast<float>(modsList[v][j][c]);
            }
        }
    }
}

// The whole file is parsed inside the stream callback. The reach is then checked against the
// loaded values, so non-finite results are rejected here as well.
TextureModel::TextureModel(std::filesystem::path const& path, FieldSize const& expected, FaceSecrets const& secrets)
{
    readDataFile(path, [&](std::istream& in) { readModel(in, expected, secrets); });
    requireFiniteReach(reach(), path, "texture model file");
}

// Only the magic, V and M are read. This gives the sizes without deciphering the mask or the
// field.
FieldSize TextureModel::readFileSize(std::filesystem::path const& path, FaceSecrets const& secrets)
{
    FieldSize size;
    readDataFile(path, [&](std::istream& in) { size = readHeader(in, secrets); });
    return size;
}

void TextureModel::readModel(std::istream& in, FieldSize const& expected, FaceSecrets const& secrets)
{
    // The words are read in the order save writes them: V, M, then the mask and field cipher
    // lengths.
    const FieldSize size = readHeader(in, secrets);
    const std::uint32_t points = size.vertices;
    const std::uint32_t modsCount = *size.modsPerVertex;
    const std::uint32_t maskLength = readWord(in, secrets.scrambler);
    const std::uint32_t fieldLength = readWord(in, secrets.scrambler);
    const std::uint64_t nx = fieldWidth(modsCount);
    // The declared field cipher length is checked against the field's shape before any cipher
    // bytes are read.
    if (!fieldFitsStream(nx, points, fieldLength)) {
        throwLoading("invalid texture model file header");
    }
    // The file's point and basis counts must fit the size expected by the face mesh.
    if (!fieldSizeFits(expected, points, modsCount)) {
        throwLoading("texture model file does not match the face mesh");
    }

    const std::string maskBytes = readDeciphered(in, maskLength, secrets.dataFiles);
    // The mask needs at least one byte per point. Any bytes beyond V are ignored.
    if (maskBytes.size() < points) {
        throwLoading("invalid texture model file");
    }
    const std::string compressed = readDeciphered(in, fieldLength, secrets.dataFiles);
    // The same shape check is repeated with the size of the deciphered, compressed field.
    if (!fieldFitsStream(nx, points, compressed.size())) {
        throwLoading("invalid texture model file header");
    }
    // The field holds 3V means first, then 3M floats per point, laid out point by point.
    const std::vector<float> field = decompress(compressed, nx, points);
    // A single NaN or infinity rejects the whole file.
    if (!allFinite(field)) {
        throwLoading("invalid texture model file");
    }

    // Any nonzero byte marks the point as set.
    std::vector<bool> newMask(points);
    for (std::size_t i = 0; i < points; ++i) {
        newMask[i] = maskBytes[i] != 0;
    }
    const std::size_t meanCount = 3 * std::size_t{points};
    std::vector<float> newMods(meanCount * modsCount);
    for (std::size_t v = 0; v < points; ++v) {
        // For example, with V = 2 and M = 2 the means fill 6 floats, so point 1's block starts at
        // 6 + 6 = 12. Its basis j = 1 component c is read from 15 + c and stored at newMods[6 + 3
        // + c].
        float const* pointMods = field.data() + meanCount + v * 3 * modsCount;
        for (std::size_t j = 0; j < modsCount; ++j) {
            for (std::size_t c = 0; c < 3; ++c) {
                newMods[j * meanCount + 3 * v + c] = pointMods[3 * j + c];
            }
        }
    }
    // The members are replaced only after every check has passed, so a throw leaves the previous
    // contents untouched.
    mask = std::move(newMask);
    mean.assign(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(meanCount));
    mods = std::move(newMods);
    modsColumns = modsCount;
}

void TextureModel::save(std::filesystem::path const& path, FaceSecrets const& secrets) const
{
    const std::size_t points = mask.size();
    // A model with no points cannot be written.
    WN_CHECK_ARGUMENT(points > 0);
    std::string maskBytes(points, '\0');
    for (std::size_t i = 0; i < points; ++i) {
        maskBytes[i] = mask[i] ? 1 : 0;
    }
    // The field starts with the means and then appends each point's basis vectors in order. This
    // is the inverse of the transposition in readModel.
    std::vector<float> field(mean);
    field.reserve(points * fieldWidth(modsColumns));
    for (std::size_t v = 0; v < points; ++v) {
        for (std::size_t j = 0; j < modsColumns; ++j) {
            float const* basisVector = mods.data() + j * 3 * points + 3 * v;
            field.insert(field.end(), basisVector, basisVector + 3);
        }
    }
    const std::string maskCipher = encryptModel(maskBytes, secrets.dataFiles);
    const std::string fieldCipher =
        encryptModel(compressMods(field, fieldWidth(modsColumns), points, MODS_TOLERANCE), secrets.dataFiles);
    // All four header words must fit in 32 bits before they are narrowed.
    WN_CHECK_ARGUMENT(points <= UINT32_MAX && modsColumns <= UINT32_MAX && maskCipher.size() <= UINT32_MAX &&
                      fieldCipher.size() <= UINT32_MAX);

    // The layout is the magic, four scrambled words, the mask cipher and then the field cipher,
    // matching the read order in readModel.
    std::string bytes(MAGIC);
    appendScrambledWord(bytes, static_cast<std::uint32_t>(points), secrets.scrambler);
    appendScrambledWord(bytes, static_cast<std::uint32_t>(modsColumns), secrets.scrambler);
    appendScrambledWord(bytes, static_cast<std::uint32_t>(maskCipher.size()), secrets.scrambler);
    appendScrambledWord(bytes, static_cast<std::uint32_t>(fieldCipher.size()), secrets.scrambler);
    bytes += maskCipher;
    bytes += fieldCipher;
    // A failed write is also raised as a loading exception.
    if (!writeDataFile(path, bytes)) {
        throwLoading("failed to write texture model file");
    }
}

// The means are added as fixed values and the basis as scaled values, into a Reach sized to the
// mean's float count. The largest value is returned; the file constructor requires it to be
// finite.
double TextureModel::reach() const
{
    Reach reach(mean.size());
    reach.addFixed(mean);
    reach.addScaled(mods);
    return reach.largest();
}

std::vector<glm::dvec3> TextureModel::getMeanStdVec() const
{
    // The point count comes from the mask and relies on mean holding three floats per point.
    std::vector<glm::dvec3> means(mask.size());
    for (std::size_t v = 0; v < means.size(); ++v) {
        means[v] = {mean[3 * v], mean[3 * v + 1], mean[3 * v + 2]};
    }
    return means;
}

std::vector<std::vector<glm::dvec3>> TextureModel::getModsStdVec() const
{
    // This is the inverse of the constructor's transposition. Values come back widened to double
    // from their stored float precision.
    const std::size_t points = mask.size();
    std::vector<std::vector<glm::dvec3>> result(points, std::vector<glm::dvec3>(modsColumns));
    for (std::size_t v = 0; v < points; ++v) {
        for (std::size_t j = 0; j < modsColumns; ++j) {
            float const* basisVector = mods.data() + j * 3 * points + 3 * v;
            result[v][j] = {basisVector[0], basisVector[1], basisVector[2]};
        }
    }
    return result;
}

} // namespace mw::model
