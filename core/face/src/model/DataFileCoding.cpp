// Scrambled words, bounded reads, enciphered blocks and mods blocks of the face-model data files.
#include "mw/model/DataFileCoding.h"

#include "mw/model/ModelCipher.h"
#include "mw/model/ModsCompression.h"
#include "mw/model/Scrambler.h"
#include "wn/Exceptions.h"
#include "wn/utils/Paths.h"
#include "wn/utils/SharedFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>

namespace mw::model {
namespace {

// Bytes read per step of a bounded read.
constexpr std::uint64_t READ_CHUNK = std::uint64_t{1} << 20;

[[noreturn]] void throwUnreadable()
{
    // Thrown for every short read: a word or a block that ends before the length it states.
    throw wn::exceptions::ModelLoadingException("failed to read model file");
}

[[noreturn]] void throwInvalidHeader()
{
    // Thrown when fieldFitsStream refuses the sizes that a mods block states.
    throw wn::exceptions::ModelLoadingException("invalid model file header");
}

std::uint32_t readWordOrThrow(std::istream& in, ScramblerConstants const& constants)
{
    const auto word = readScrambledWord(in, constants);
    if (!word) {
        throwUnreadable();
    }
    return *word;
}

} // namespace

void appendScrambledWord(std::string& out, std::uint32_t value, ScramblerConstants const& constants)
{
    // Bytes are laid out least significant first on any host, so 0x01020304 becomes 04 03 02 01;
    // encodeModel then scrambles them in place.
    std::array<std::uint8_t, 4> bytes{};
    for (int b = 0; b < 4; ++b) {
        bytes[b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
    encodeModel(bytes.data(), bytes.size(), constants);
    out.append(reinterpret_cast<char const*>(bytes.data()), bytes.size());
}

std::optional<std::uint32_t> readScrambledWord(std::istream& in, ScramblerConstants const& constants)
{
    // The four bytes pass through the same encodeModel that appendScrambledWord uses, then are
    // joined least significant first; fewer than four bytes give nothing.
    std::array<std::uint8_t, 4> bytes{};
    if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
        return std::nullopt;
    }
    encodeModel(bytes.data(), bytes.size(), constants);
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b) {
        value |= std::uint32_t{bytes[b]} << (8 * b);
    }
    return value;
}

bool readExactly(std::istream& in, std::uint64_t count, std::string& out)
{
    // Reads in 1 MiB steps, so a length from a damaged header grows `out` only as bytes arrive:
    // 2.5 MiB is read as 1, 1 and 0.5 MiB. The bytes are appended after what `out` already holds.
    while (count > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min(count, READ_CHUNK));
        const std::size_t start = out.size();
        out.resize(start + step);
        if (!in.read(out.data() + start, static_cast<std::streamsize>(step))) {
            // On a short read, `out` keeps only the bytes that came, and the result is false.
            out.resize(start + static_cast<std::size_t>(in.gcount()));
            return false;
        }
        count -= step;
    }
    return true;
}

void readDataFile(std::filesystem::path const& path, std::function<void(std::istream&)> const& read)
{
    // A file that cannot be opened gives `read` a stream in a failed state, on which every read
    // fails.
    std::ifstream in(path, std::ios::binary);
    read(in);
}

bool writeDataFile(std::filesystem::path const& path, std::string const& bytes)
{
    return wn::utils::writeToFile(wn::utils::toBoostPath(path), bytes);
}

std::string readEncrypted(std::istream& in, FaceSecrets const& secrets)
{
    // A scrambled length word comes first, then that many cipher bytes, which are decrypted with
    // the data-file secrets.
    const std::uint32_t length = readWordOrThrow(in, secrets.scrambler);
    std::string cipher;
    if (!readExactly(in, length, cipher)) {
        throwUnreadable();
    }
    return decryptModel(cipher, secrets.dataFiles);
}

std::string modsBlock(ModsField const& field, FaceSecrets const& secrets)
{
    // Values are x, y and z for each mod of each vertex: 100 vertices with 5 mods give nx 15 and
    // 1500 values.
    WN_CHECK_ARGUMENT(field.vertices > 0 && field.modsPerVertex > 0);
    const std::uint64_t nx = 3 * std::uint64_t{field.modsPerVertex};
    WN_CHECK_ARGUMENT(field.values.size() == nx * field.vertices);
    // The block is three scrambled words (vertices, mods per vertex, cipher length) followed by
    // the cipher, which is the order readModsBlock reads them in.
    const std::string cipher =
        encryptModel(compressMods(field.values, nx, field.vertices, MODS_TOLERANCE), secrets.dataFiles);
    WN_CHECK_ARGUMENT(cipher.size() <= UINT32_MAX);
    std::string block;
    appendScrambledWord(block, field.vertices, secrets.scrambler);
    appendScrambledWord(block, field.modsPerVertex, secrets.scrambler);
    appendScrambledWord(block, static_cast<std::uint32_t>(cipher.size()), secrets.scrambler);
    return block + cipher;
}

bool fieldSizeFits(FieldSize const& expected, std::uint32_t vertices, std::uint32_t modsPerVertex)
{
    // An empty expected mods count accepts any count, as in a master version's read; the vertex
    // count must always match.
    return vertices == expected.vertices && (!expected.modsPerVertex || modsPerVertex == *expected.modsPerVertex);
}

FieldSize readModsBlockSize(std::istream& in, FaceSecrets const& secrets)
{
    // Reads only the two leading words and leaves the stream at the cipher length word.
    FieldSize size;
    size.vertices = readWordOrThrow(in, secrets.scrambler);
    size.modsPerVertex = readWordOrThrow(in, secrets.scrambler);
    return size;
}

ModsField readModsBlock(std::istream& in, FieldSize const& expected, FaceSecrets const& secrets)
{
    const FieldSize size = readModsBlockSize(in, secrets);
    ModsField field;
    field.vertices = size.vertices;
    field.modsPerVertex = *size.modsPerVertex;
    const std::uint32_t cipherLength = readWordOrThrow(in, secrets.scrambler);
    const std::uint64_t nx = 3 * std::uint64_t{field.modsPerVertex};
    // The plain text is shorter than its cipher text: a field that even C bytes could not hold is refused
    // before anything is read.
    if (!fieldFitsStream(nx, field.vertices, cipherLength)) {
        throwInvalidHeader();
    }
    // This check runs after the stream test, so a damaged header is reported as invalid rather
    // than as another mesh.
    if (!fieldSizeFits(expected, field.vertices, field.modsPerVertex)) {
        throw wn::exceptions::ModelLoadingException("model file does not match the face mesh");
    }
    std::string cipher;
    if (!readExactly(in, cipherLength, cipher)) {
        throwUnreadable();
    }
    const std::string compressed = decryptModel(cipher, secrets.dataFiles);
    // The decrypted length is checked again, because it need not follow the stated cipher length.
    if (!fieldFitsStream(nx, field.vertices, compressed.size())) {
        throwInvalidHeader();
    }
    field.values = decompress(compressed, nx, field.vertices);
    // Any non-finite value makes the whole file invalid.
    if (!allFinite(field.values)) {
        throw wn::exceptions::ModelLoadingException("invalid model file");
    }
    return field;
}

} // namespace mw::model
