// The face texture: region map, painting and UV layout.
#include "mw/FaceTexture.h"

#include "geo_processing/MeshHelpers.h"
#include "utils/Pgm.h"
#include "wn/Exceptions.h"
#include "wn/geo/PointBasedAttributes.h"
#include "wn/utils/Paths.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace mw {
namespace {

// Side of the square Gaussian kernel in texels; OpenCV needs it odd and positive.
constexpr int BLUR_SIZE = 33;
constexpr double BLUR_SIGMA = 1.3;

// Reads tex<N>.pgm from the folder, e.g. texture number 101 reads tex101.pgm; each texel holds a
// region index.
cv::Mat_<uchar> readRegions(std::filesystem::path const& folder, std::int32_t textureNumber)
{
    cv::Mat_<uchar> regions;
    if (!utils::readPGM(wn::utils::toBoostPath(folder / ("tex" + std::to_string(textureNumber) + ".pgm")), regions)) {
        throw wn::exceptions::ModelLoadingException("face texture loading failed");
    }
    // The largest texel is checked against REGIONS_COUNT because generateFloatRGB uses every texel
    // as an index into its colour list.
    double largest = 0.0;
    if (!regions.empty()) {
        cv::minMaxLoc(regions, nullptr, &largest);
    }
    // Painting needs a colour for every texel: an empty map has nothing to paint.
    if (regions.empty() || largest >= FaceTexture::REGIONS_COUNT) {
        throw wn::exceptions::ModelLoadingException("invalid face texture file");
    }
    return regions;
}

} // namespace

// The point-based UVs are converted once here from the textured mesh, so each replacedUvs call can
// reuse them.
FaceTexture::FaceTexture(std::filesystem::path const& folder, std::int32_t textureNumber,
                         geo::HModelGeo const& faceMesh, std::size_t uvSetIndex)
    : regionMap(readRegions(folder, textureNumber)), texturedMesh(geo::replacedUvsMesh(faceMesh, uvSetIndex)),
      texturedPointUvs(wn::geo::convertToPointBasedUvs(texturedMesh))
{}

// Paints each texel with its region's colour, one colour per region index, then blurs so region
// borders blend; the replicated border pads the blur with the outermost texels.
cv::Mat FaceTexture::generateFloatRGB(std::span<glm::vec3 const> colors) const
{
    WN_CHECK_ARGUMENT(colors.size() == REGIONS_COUNT);
    cv::Mat_<cv::Vec3f> image(regionMap.rows, regionMap.cols, cv::Vec3f(0.0f, 0.0f, 0.0f));
    for (int row = 0; row < regionMap.rows; ++row) {
        for (int column = 0; column < regionMap.cols; ++column) {
            glm::vec3 const& color = colors[regionMap(row, column)];
            image(row, column) = cv::Vec3f(color.x, color.y, color.z);
        }
    }
    cv::GaussianBlur(image, image, cv::Size(BLUR_SIZE, BLUR_SIZE), BLUR_SIGMA, 0.0, cv::BORDER_REPLICATE);
    return image;
}

// Only the first mesh of geo is used, and the result holds that single mesh with UVs taken from
// the textured mesh.
wn::geo::Geo FaceTexture::replacedUvs(wn::geo::Geo const& geo, bool forceMatching) const
{
    wn::geo::Geo result;
    result.addMesh(geo_processing::replaceUvs(texturedMesh, geo.mesh(0), forceMatching, texturedPointUvs));
    return result;
}

std::optional<FaceTexture> getTextureInfo(FaceModelVersion const& version, std::filesystem::path const& folder,
                                          geo::HModelGeo const& faceMesh)
{
    // Versions below 3 use UV set 0; from 3 on the set is the position of the version's name among
    // the mesh's UV set names, e.g. names {"a", "b"} and name "b" give set 1, and an absent name
    // gives no texture at all.
    std::size_t uvSet = 0;
    if (version.number >= 3) {
        auto const& names = faceMesh.uvSetNames;
        const auto named = std::find(names.begin(), names.end(), version.name);
        if (named == names.end()) {
            return std::nullopt;
        }
        uvSet = static_cast<std::size_t>(named - names.begin());
    }
    return FaceTexture(folder, version.textureNumber, faceMesh, uvSet);
}

} // namespace mw
