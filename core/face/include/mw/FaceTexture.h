// The face texture of a face-model version: a map of three regions in texture space, painted with one
// colour per region and smoothed, and the UV layout it is drawn in.
#pragma once

#include "mw/FaceModelVersion.h"
#include "mw/geo/HModelGeo.h"
#include "wn/geo/Geo.h"
#include "wn/geo/Mesh.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace mw {

class FaceTexture {
public:
    static constexpr std::size_t REGIONS_COUNT = 3;
    // One colour per region index, components in 0 … 1.
    static constexpr std::array<glm::vec3, REGIONS_COUNT> DEFAULT_COLORS{
        glm::vec3(0.039f, 0.04f, 0.039f), glm::vec3(0.0f, 0.0f, 0.85098f), glm::vec3(0.960784f, 0.007843f, 0.615686f)};

    // Reads folder/"tex<number>.pgm" and takes the face mesh's first mesh with UV set `uvSetIndex`. Throws
    // wn::exceptions::ModelLoadingException "face texture loading failed" for a map that cannot be read,
    // "invalid face texture file" for an empty map or a region index of 3 or more, and
    // std::invalid_argument for a UV-set index above the mesh's additional sets.
    FaceTexture(std::filesystem::path const& folder, std::int32_t textureNumber, geo::HModelGeo const& faceMesh,
                std::size_t uvSetIndex);

    // Every texel painted with its region's colour (channels in the colour's order), then smoothed by a
    // 33 × 33 Gaussian of σ 1.3 with replicated borders; CV_32FC3 of the map's size. Throws
    // std::invalid_argument unless there are exactly three colours.
    cv::Mat generateFloatRGB(std::span<glm::vec3 const> colors) const;

    // A geometry of one mesh: the first mesh of `geo` with the texture's UV layout
    // (geo_processing::replaceUvs with `forceMatching`).
    wn::geo::Geo replacedUvs(wn::geo::Geo const& geo, bool forceMatching) const;

    cv::Mat_<uchar> const& regions() const { return regionMap; }
    wn::geo::Mesh const& mesh() const { return texturedMesh; }
    std::vector<glm::vec2> const& pointUvs() const { return texturedPointUvs; }

private:
    cv::Mat_<uchar> regionMap; // row 0 is the file's last row
    wn::geo::Mesh texturedMesh;
    std::vector<glm::vec2> texturedPointUvs;
};

// The texture of a version: from version number 3 on with the first UV set named exactly like the version
// (none when no set is), below it with UV set 0.
std::optional<FaceTexture> getTextureInfo(FaceModelVersion const& version, std::filesystem::path const& folder,
                                          geo::HModelGeo const& faceMesh);

} // namespace mw
