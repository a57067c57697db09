// The polygroups file: one "face number,group name" line per face of a group.
#include "mw/geo/MeshMask.h"

#include "TextFiles.h"
#include "logging/Logging.h"
#include "wn/Exceptions.h"

namespace mw::geo {

namespace {

// Logs the warning with the quoted path, then throws ModelLoadingException, the type the face mesh
// loader catches to keep the mesh file's masks.
[[noreturn]] void fail(char const* warning, std::filesystem::path const& path, char const* message)
{
    WN_LOG_WARN << warning << text::quoted(path);
    throw wn::exceptions::ModelLoadingException(message);
}

} // namespace

// Any bad line ends the whole read, so no partial table is returned. Example: with faceCount 100,
// "100,lips" puts face 99 in "lips", and "101,lips" throws.
std::vector<MeshMask> readPolygroups(std::filesystem::path const& path, std::size_t faceCount)
{
    WN_LOG_DEBUG << "reading polygroups file " << text::quoted(path);
    std::ifstream file;
    if (!text::openTextFile(path, file)) {
        fail("cannot open polygroups file ", path, "failed to open polygroups file");
    }
    PolygroupTable table;
    std::string line;
    while (std::getline(file, line)) {
        std::optional<std::vector<std::string>> split = text::splitAtCommas(line, 2);
        // Lines are never skipped, so any line that does not give exactly two fields ends the
        // read.
        if (!split || split->size() != 2) {
            fail("cannot parse polygroups file ", path, "failed to parse polygroups CSV file: illegal format");
        }
        std::vector<std::string>& fields = *split;
        const auto number = text::parseUnsigned(fields[0]);
        if (!number) {
            fail("cannot parse(1) polygroups file ", path,
                 "failed to parse polygroups file: the first field must be a number");
        }
        // Face numbers start at 1; 0 wraps around and fails the range test with the others.
        const unsigned long face = *number - 1;
        // The valid range after the shift is 0 to faceCount-1. With faceCount 0, every line fails
        // here.
        if (face >= faceCount) {
            fail("cannot parse(2) polygroups file ", path, "invalid polygroups file: face index out of range");
        }
        // A group named on several lines collects all its faces in file order. A face listed twice
        // is kept twice here.
        table[std::move(fields[1])].push_back(static_cast<std::uint32_t>(face));
    }
    std::vector<MeshMask> masks;
    // The masks are built over faceCount faces from the group table.
    buildMeshMasks(table, faceCount, masks);
    return masks;
}

} // namespace mw::geo
