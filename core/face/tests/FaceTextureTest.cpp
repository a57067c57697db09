// The face texture: region maps, painting, the UV layout and the texture of a version.
#include "face_testing/DataFiles.h"
#include "face_testing/TempFolder.h"
#include "face_testing/Thrown.h"
#include "mw/FaceTexture.h"
#include "wn/Exceptions.h"
#include "wn/geo/MeshBuilder.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <string>
#include <vector>

namespace {

using face_testing::TempFolder;
using face_testing::thrownMessage;
using mw::FaceTexture;
using mw::geo::HModelGeo;

// A binary PGM of the rows, first row first; the header gives the row count before the column count.
std::string pgm(std::vector<std::vector<std::uint8_t>> const& rows)
{
    // P5 marks binary grey bytes with a maximum of 255; no rows give the header "0 0" and no pixel
    // data.
    std::string bytes =
        "P5\n" + std::to_string(rows.size()) + " " + std::to_string(rows.empty() ? 0 : rows[0].size()) + "\n255\n";
    for (auto const& row : rows) {
        bytes.append(row.begin(), row.end());
    }
    return bytes;
}

std::vector<std::vector<std::uint8_t>> filled(int rows, int columns, std::uint8_t value)
{
    return std::vector<std::vector<std::uint8_t>>(rows, std::vector<std::uint8_t>(columns, value));
}

// Two quads over four points and six points, each with its own UV per face vertex; UV set 1 is another
// layout of the same faces.
HModelGeo faceMesh(std::vector<std::string> const& uvSetNames)
{
    wn::geo::MeshBuilder builder;
    for (int i = 0; i < 6; ++i) {
        // The six points form a grid 3 wide and 2 high: points 0 to 2 at y 0 and points 3 to 5 at
        // y 1.
        builder.addPoint({static_cast<float>(i % 3), static_cast<float>(i / 3), 0.0f});
    }
    // The two quads share the edge between points 1 and 4.
    const std::array<std::uint32_t, 4> first = {0, 1, 4, 3};
    const std::array<std::uint32_t, 4> second = {1, 2, 5, 4};
    builder.addFace(first.begin(), first.end());
    builder.addFace(second.begin(), second.end());
    std::vector<glm::vec2> own;
    std::vector<glm::vec2> other;
    // There are eight face corners, four per quad; the other layout gives each corner different
    // coordinates, so the tests can tell which layout was used.
    for (int corner = 0; corner < 8; ++corner) {
        own.push_back({0.1f * static_cast<float>(corner), 0.5f});
        other.push_back({0.9f - 0.1f * static_cast<float>(corner), 0.25f + 0.05f * static_cast<float>(corner)});
    }
    builder.setUvsAttribute(wn::geo::AttributeType::FACE_VERTEX_BASED, own);
    HModelGeo face;
    face.geo.addMesh(builder.mesh());
    // The mesh's own UVs count as UV set 0 and uvSets[0] as UV set 1, as the tests below rely on.
    face.uvSets = {other};
    face.uvSetNames = uvSetNames;
    return face;
}

struct FaceTextureFiles : testing::Test {
    TempFolder folder;

    void writeMap(int number, std::string const& bytes)
    {
        // FaceTexture looks the map up by its number, in the file tex<number>.pgm inside the given
        // folder.
        face_testing::writeFileBytes(folder.path() / ("tex" + std::to_string(number) + ".pgm"), bytes);
    }
};

TEST_F(FaceTextureFiles, RegionMapIsReadFlippedAndHoldsOnlyRegionsZeroToTwo)
{
    // Read flipped: the file's last row {1, 0, 2} becomes row 0 of the regions.
    writeMap(102, pgm({{0, 1, 1}, {1, 0, 2}}));
    const FaceTexture texture(folder.path().string(), 102, faceMesh({"default"}), 0);
    ASSERT_EQ(texture.regions().rows, 2);
    ASSERT_EQ(texture.regions().cols, 3);
    const cv::Mat_<uchar> expected = (cv::Mat_<uchar>(2, 3) << 1, 0, 2, 0, 1, 1);
    EXPECT_EQ(cv::countNonZero(texture.regions() != expected), 0);

    struct Case {
        std::string name;
        std::string bytes;
        std::string error;
    };
    // Region values above 2, or an image with no texels, are rejected as invalid, while bytes that
    // cannot be read as a binary image fail loading; 20 bytes cut the 16 pixel bytes of the 4x4
    // image short.
    const std::vector<Case> cases = {
        {"a region 3", pgm({{0, 1}, {3, 1}}), "invalid face texture file"},
        {"a region 255", pgm({{255}}), "invalid face texture file"},
        {"no texels", pgm({}), "invalid face texture file"},
        {"plain-text PGM", "P2\n1 1\n255\n0\n", "face texture loading failed"},
        {"short pixel data", pgm(filled(4, 4, 1)).substr(0, 20), "face texture loading failed"},
    };
    const auto textureFailure = [&](int number) {
        return thrownMessage<wn::exceptions::ModelLoadingException>(
            [&] { FaceTexture(folder.path().string(), number, faceMesh({"default"}), 0); });
    };
    for (const Case& c : cases) {
        writeMap(7, c.bytes);
        EXPECT_EQ(textureFailure(7), c.error) << c.name;
    }
    // No tex8.pgm was ever written, so loading fails.
    EXPECT_EQ(textureFailure(8), "face texture loading failed");
    // UV set 2 lies past set 0, the mesh's own UVs, and set 1, its single extra set, and is
    // refused with std::invalid_argument.
    EXPECT_THROW((void)FaceTexture(folder.path().string(), 102, faceMesh({"default"}), 2), std::invalid_argument);
}

TEST(FaceTexture, DefaultColoursAreThoseOfTheThreeRegions)
{
    EXPECT_EQ(FaceTexture::DEFAULT_COLORS[0], glm::vec3(0.039f, 0.04f, 0.039f));
    EXPECT_EQ(FaceTexture::DEFAULT_COLORS[1], glm::vec3(0.0f, 0.0f, 0.85098f));
    EXPECT_EQ(FaceTexture::DEFAULT_COLORS[2], glm::vec3(0.960784f, 0.007843f, 0.615686f));
}

TEST_F(FaceTextureFiles, AUniformMapPaintsItsColourEverywhere)
{
    // A uniform map blurs to itself, so every texel keeps region 1's colour.
    writeMap(102, pgm(filled(40, 50, 1)));
    const FaceTexture texture(folder.path().string(), 102, faceMesh({"default"}), 0);
    const cv::Mat image = texture.generateFloatRGB(FaceTexture::DEFAULT_COLORS);
    // The image has three float channels and the same rows and columns as the map file.
    ASSERT_EQ(image.type(), CV_32FC3);
    ASSERT_EQ(image.rows, 40);
    ASSERT_EQ(image.cols, 50);
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            const cv::Vec3f texel = image.at<cv::Vec3f>(r, c);
            EXPECT_FLOAT_EQ(texel[0], 0.0f);
            EXPECT_FLOAT_EQ(texel[1], 0.0f);
            // The channels follow the colour's x, y and z, and DEFAULT_COLORS[1] is (0, 0,
            // 0.85098).
            EXPECT_FLOAT_EQ(texel[2], 0.85098f);
        }
    }
}

TEST_F(FaceTextureFiles, PaintingIsTheRegionColoursBlurredWithReplicatedBorders)
{
    // Region 0 on the left, region 2 on the right, a spot of region 1.
    auto rows = filled(48, 64, 0);
    for (auto& row : rows) {
        // Columns 40 to 63 belong to region 2.
        std::fill(row.begin() + 40, row.end(), 2);
    }
    // File row 10 becomes image row 37 after the flip.
    rows[10][10] = 1;
    writeMap(102, pgm(rows));
    const FaceTexture texture(folder.path().string(), 102, faceMesh({"default"}), 0);
    const std::array<glm::vec3, 3> colors = {glm::vec3(0.1f, 0.2f, 0.3f), glm::vec3(1.0f, 0.5f, 0.0f),
                                             glm::vec3(0.0f, 0.25f, 0.75f)};
    const cv::Mat image = texture.generateFloatRGB(colors);

    cv::Mat painted(48, 64, CV_32FC3);
    for (int r = 0; r < 48; ++r) {
        for (int c = 0; c < 64; ++c) {
            // The file's last row is row 0.
            const glm::vec3 color = colors[rows[47 - r][c]];
            painted.at<cv::Vec3f>(r, c) = cv::Vec3f(color.x, color.y, color.z);
        }
    }
    cv::Mat expected;
    // The same 33x33 Gaussian with sigma 1.3 and replicated borders, and NORM_INF 0 requires an
    // exact match.
    cv::GaussianBlur(painted, expected, cv::Size(33, 33), 1.3, 1.3, cv::BORDER_REPLICATE);
    EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0.0);
    // Far from the edge each region keeps its colour, channels in the colour's order.
    const cv::Vec3f right = image.at<cv::Vec3f>(20, 60);
    EXPECT_NEAR(right[0], 0.0f, 1e-6f);
    EXPECT_NEAR(right[1], 0.25f, 1e-6f);
    EXPECT_NEAR(right[2], 0.75f, 1e-6f);

    // Exactly three colours are required, one per region; two or four throw.
    EXPECT_THROW((void)texture.generateFloatRGB(std::vector<glm::vec3>(2)), std::invalid_argument);
    EXPECT_THROW((void)texture.generateFloatRGB(std::vector<glm::vec3>(4)), std::invalid_argument);
}

TEST_F(FaceTextureFiles, ReplacedUvsGiveTheGeometryTheTextureSetsFaceVertexUvsInFaceOrder)
{
    writeMap(102, pgm(filled(4, 4, 0)));
    const HModelGeo face = faceMesh({"default", "vovadav"});
    // UV set 1 selects uvSets[0], and pointUvs() holds one UV per point of the six.
    const FaceTexture texture(folder.path().string(), 102, face, 1);
    ASSERT_EQ(texture.pointUvs().size(), 6u);

    // The applied model: the same faces, other points, no UVs.
    wn::geo::MeshBuilder builder;
    for (int i = 0; i < 6; ++i) {
        builder.addPoint({2.0f * static_cast<float>(i), 1.0f, -3.0f});
    }
    wn::geo::Mesh const& faceGeometry = face.geo.mesh(0);
    for (std::size_t f = 0; f < faceGeometry.facesCount(); ++f) {
        const auto corners = faceGeometry.face(f);
        builder.addFace(corners.begin(), corners.end());
    }
    wn::geo::Geo applied;
    applied.addMesh(builder.mesh());

    // The result keeps the applied model's points and receives the chosen set's face-vertex UVs.
    const wn::geo::Geo result = texture.replacedUvs(applied, false);
    ASSERT_EQ(result.pointsCount(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(result.point(i), applied.point(i));
    }
    wn::geo::Mesh const& mesh = result.mesh(0);
    EXPECT_EQ(mesh.uvsAttribute(), wn::geo::AttributeType::FACE_VERTEX_BASED);
    // The UVs come out as uvSets[0] itself, in face and corner order.
    EXPECT_EQ(std::vector<glm::vec2>(mesh.uvBegin(), mesh.uvEnd()), face.uvSets[0]);
}

TEST_F(FaceTextureFiles, TextureOfAVersionUsesTheFirstUvSetNamedByteForByteLikeIt)
{
    writeMap(102, pgm(filled(4, 4, 2)));
    // The default version's texture number is 102, which is why the map is written as tex102.pgm.
    const mw::FaceModelVersion version = mw::DEFAULT_FACE_VERSION;
    const HModelGeo unnamed = faceMesh({});
    const std::vector<glm::vec2> ownUvs(unnamed.geo.mesh(0).uvBegin(), unnamed.geo.mesh(0).uvEnd());
    const std::vector<glm::vec2> otherUvs = unnamed.uvSets[0];

    struct Case {
        std::vector<std::string> names;
        std::optional<std::vector<glm::vec2>> uvs;
    };
    // The first name exactly equal to "vovadav" picks the set: index 1 gives uvSets[0], index 0
    // gives the mesh's own UVs; a different case, a trailing blank or no names give no texture at
    // all.
    const std::vector<Case> cases = {
        {{"default", "vovadav"}, otherUvs},
        {{"vovadav", "vovadav"}, ownUvs},
        {{"default", "custom 1"}, std::nullopt},
        {{"Vovadav", "vovadav "}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto texture = mw::getTextureInfo(version, folder.path().string(), faceMesh(c.names));
        ASSERT_EQ(texture.has_value(), c.uvs.has_value()) << c.names.size();
        if (texture) {
            EXPECT_EQ(std::vector<glm::vec2>(texture->mesh().uvBegin(), texture->mesh().uvEnd()), *c.uvs);
            // The map was filled with region 2, so any texel reads 2.
            EXPECT_EQ(texture->regions()(0, 0), 2);
        }
    }
    // Below number 3 the name is not looked up: UV set 0.
    mw::FaceModelVersion early = version;
    early.number = 2;
    // Texture number 102 keeps the same map file, so only the number below 3 changes the lookup.
    early.textureNumber = 102;
    const auto texture = mw::getTextureInfo(early, folder.path().string(), faceMesh({"custom 1"}));
    ASSERT_TRUE(texture.has_value());
    // "custom 1" matches nothing, yet set 0 is used because the names are not looked up for this
    // number.
    EXPECT_EQ(std::vector<glm::vec2>(texture->mesh().uvBegin(), texture->mesh().uvEnd()), ownUvs);
}

} // namespace
