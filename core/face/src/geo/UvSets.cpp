// UV sets of the face mesh: access by index, the layout hash and the display names.
#include "mw/geo/HModelGeo.h"

#include "TextFiles.h"
#include "logging/Logging.h"
#include "wn/Exceptions.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace mw::geo {

namespace {

constexpr std::size_t HASHED_UVS = 50000;
constexpr std::uint32_t UV_HASH_SEED = 431121;

using NamesTable = std::map<std::string, std::string>;

// u·100 as a 32-bit float, truncated toward zero. Values that do not fit (and NaN) give INT32_MIN, the
// value x86-64's truncating conversion produces for them.
std::int32_t hundredths(float coordinate)
{
    const float product = coordinate * 100.0f;
    if (!(product > -2147483904.0f && product < 2147483648.0f)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(product);
}

void appendLittleEndian(std::vector<unsigned char>& bytes, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
}

UvSet const& uvSetAt(HModelGeo const& face, std::size_t index, UvSet& ownUvs)
{
    WN_CHECK_ARGUMENT(index <= face.uvSets.size());
    if (index != 0) {
        return face.uvSets[index - 1];
    }
    wn::geo::Mesh const& mesh = face.geo.mesh(0);
    ownUvs.assign(mesh.uvBegin(), mesh.uvEnd());
    return ownUvs;
}

// Key to name; empty when the file is missing or any line is not "key,name".
NamesTable readPredefinedNames(std::filesystem::path const& path)
{
    std::ifstream file;
    if (!text::openTextFile(path, file)) {
        WN_LOG_WARN << "No uv names file: \"" << text::quoted(path);
        return {};
    }
    NamesTable table;
    std::string line;
    while (std::getline(file, line)) {
        std::optional<std::vector<std::string>> fields = text::splitAtCommas(line, 2);
        if (!fields || fields->size() != 2) {
            WN_LOG_WARN << "Invalid format of file: \"" << text::quoted(path) << "\" line: " << line;
            return {};
        }
        table[std::move((*fields)[0])] = std::move((*fields)[1]);
    }
    return table;
}

} // namespace

UvSet getUvByIndex(HModelGeo const& face, std::size_t index)
{
    UvSet ownUvs;
    return uvSetAt(face, index, ownUvs);
}

wn::geo::Mesh replacedUvsMesh(HModelGeo const& face, std::size_t index)
{
    UvSet ownUvs;
    UvSet const& uvs = uvSetAt(face, index, ownUvs);
    wn::geo::Mesh mesh = face.geo.mesh(0);
    WN_CHECK_ARGUMENT(uvs.size() == mesh.uvsCount());
    std::copy(uvs.begin(), uvs.end(), mesh.uvBegin());
    return mesh;
}

std::string calculateUvHash(std::span<glm::vec2 const> uvs)
{
    const std::size_t count = std::min(uvs.size(), HASHED_UVS);
    std::vector<unsigned char> bytes;
    bytes.reserve(count * 8);
    for (std::size_t i = 0; i < count; ++i) {
        appendLittleEndian(bytes, hundredths(uvs[i].x));
        appendLittleEndian(bytes, hundredths(uvs[i].y));
    }
    // zlib answers 0 for a null buffer, whatever the previous checksum; no bytes leave the seed as it is.
    const uLong crc = bytes.empty() ? UV_HASH_SEED : crc32(UV_HASH_SEED, bytes.data(), static_cast<uInt>(bytes.size()));
    return std::to_string(static_cast<std::uint32_t>(crc));
}

std::vector<std::string> readUvSetNames(std::filesystem::path const& path, HModelGeo const& face)
{
    WN_LOG_DEBUG << "reading uv names from " << text::quoted(path);
    const NamesTable table = readPredefinedNames(path);
    std::vector<std::string> names;
    names.reserve(face.uvSets.size() + 1);
    std::size_t unmatched = 0;
    for (std::size_t set = 0; set <= face.uvSets.size(); ++set) {
        UvSet ownUvs;
        const auto byHash = table.find(calculateUvHash(uvSetAt(face, set, ownUvs)));
        if (byHash != table.end()) {
            names.push_back(byHash->second);
            continue;
        }
        const auto byOrdinal = table.find(std::to_string(unmatched));
        ++unmatched;
        names.push_back(byOrdinal != table.end() ? byOrdinal->second : "custom " + std::to_string(unmatched));
    }
    return names;
}

} // namespace mw::geo
