// The lip lists of a face mesh: point indices of the upper and of the lower lip, one text file each.
#include "mw/FaceModelLoading.h"

#include "TextFiles.h"
#include "wn/Exceptions.h"

#include <charconv>
#include <string>

namespace mw {

namespace detail {

std::vector<std::uint32_t> readLipIdxs(std::filesystem::path const& path)
{
    std::ifstream file;
    if (!text::openTextFile(std::filesystem::path(path.native()), file)) {
        throw wn::exceptions::BaseException("failed to open lips file");
    }
    std::vector<std::uint32_t> indices;
    std::string token;
    while (file >> token) {
        std::uint32_t index = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), index);
        if (error != std::errc{} || end != token.data() + token.size()) {
            break;
        }
        indices.push_back(index);
    }
    return indices;
}

} // namespace detail

void readLips(std::int32_t meshNumber, std::vector<std::uint32_t>& upperLip, std::vector<std::uint32_t>& lowerLip,
              std::filesystem::path const& folder)
{
    const std::string mesh = "mesh" + std::to_string(meshNumber);
    upperLip = detail::readLipIdxs(folder / (mesh + "_upper_lip_vertices.csv"));
    lowerLip = detail::readLipIdxs(folder / (mesh + "_lower_lip_vertices.csv"));
}

} // namespace mw
