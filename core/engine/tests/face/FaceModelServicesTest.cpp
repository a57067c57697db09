// Face-model versions by number with their user-facing errors, and the check of a face tracker's input
// geometry against the meshes of a face-data folder.
#include "wn/FaceModelServices.h"

#include "face_testing/MeshContents.h"
#include "face_testing/ScopedHome.h"
#include "face_testing/SyntheticFaceData.h"
#include "face_testing/TempFolder.h"
#include "face_testing/Thrown.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using face_testing::thrownMessage;

// The message for a number above the known versions; it names 233 whatever number was asked.
std::string newerText(int asked)
{
    return "Failed to load facial data of the version specified in the project (" + std::to_string(asked) +
        "). The latest supported version of geometry in the currently installed version of MienForge is 233. "
        "Looks like you opened a file created with a newer version of MienForge.";
}

// The message for a number below the known versions, with only the asked number filled in.
std::string olderText(int asked)
{
    return "Failed to load facial data for the version specified in the project (" + std::to_string(asked) +
        "). Looks like you opened a very old file. You can try opening it with an older version of MienForge.";
}

TEST(FaceModelVersionOrThrowError, KnownNumbersGiveTheirRowsOthersTheTextForNewerOrOlderFiles)
{
    // 233 is the row at index 12 of the version table and uses mesh 112.
    EXPECT_EQ(wn::getFaceModelVersionOrThrowError(233).number, mw::ALL_FACE_VERSIONS[12].number);
    EXPECT_EQ(wn::getFaceModelVersionOrThrowError(233).meshNumber, 112);
    EXPECT_EQ(wn::getFaceModelVersionOrThrowError(234).levelOfDetail, wn::geo::LevelOfDetail::MID_POLY);
    EXPECT_EQ(wn::getFaceModelVersionOrThrowError(11).group, 7);

    // 301 and 1234 lie above every known number and get the newer-file text; 5, 0 and -1 lie below
    // and get the older-file text.
    const std::vector<std::pair<int, std::string>> cases{{301, newerText(301)},
                                                         {234 + 1000, newerText(1234)},
                                                         {5, olderText(5)},
                                                         {0, olderText(0)},
                                                         {-1, olderText(-1)}};
    for (auto const& [asked, text] : cases) {
        // The init-capture copies asked because in C++17 a lambda cannot capture a structured
        // binding.
        EXPECT_EQ(thrownMessage<wn::exceptions::ModelLoadingException>(
                      [asked = asked] { wn::getFaceModelVersionOrThrowError(asked); }),
                  text)
            << asked;
    }
}

// A single mesh of that many identical points; only its point count is compared with the versions'
// meshes.
wn::geo::Geo geoOfPoints(std::size_t points)
{
    return face_testing::pointsGeo(std::vector<glm::vec3>(points, glm::vec3(1.0f, 2.0f, 3.0f)));
}

// The point counts of the versions' meshes are read once per process: the failing folder comes first.
TEST(CheckInputGeo, OneMeshOfAVersionsPointCountGivesTheNewestVersionOfThatMesh)
{
    face_testing::ScopedHome home;
    face_testing::TempFolder root;
    const boost::filesystem::path missing((root.path() / "missing").native());
    // A missing folder throws ModelLoadingException, not the input-geometry error used below.
    EXPECT_THROW(wn::checkInputGeo(geoOfPoints(1015), missing), wn::exceptions::ModelLoadingException);

    const face_testing::SyntheticFaceData data;
    const boost::filesystem::path folder(data.write(root.path() / "data").native());
    // The point counts of mesh 112, the mesh of version 233, and of mesh 107.
    const unsigned points112 = unsigned(data.face(112).geo().pointsCount());
    const unsigned points107 = unsigned(data.face(107).geo().pointsCount());
    EXPECT_EQ(wn::checkInputGeo(data.face(112).geo(), folder).number, 233);
    // A count equal to mesh 107's gives version 11, and one equal to mesh 113's gives 234.
    EXPECT_EQ(wn::checkInputGeo(geoOfPoints(points107), folder).number, 11);
    EXPECT_EQ(wn::checkInputGeo(geoOfPoints(data.face(113).geo().pointsCount()), folder).number, 234);

    // One point short of mesh 112's count matches no version, and the message names mesh 112's
    // count as the expected one.
    const std::string wrongCount = "latest version of input face geometry should have " + std::to_string(points112) +
        " vertices but provided geometry has ";
    EXPECT_EQ(thrownMessage<wn::exceptions::MienWatchGeoInputException>(
                  [&] { wn::checkInputGeo(geoOfPoints(points112 - 1), folder); }),
              wrongCount + std::to_string(points112 - 1) + " vertices");
    // An empty Geo has no mesh at all and fails with the single-mesh text.
    EXPECT_EQ(
        thrownMessage<wn::exceptions::MienWatchGeoInputException>([&] { wn::checkInputGeo(wn::geo::Geo(), folder); }),
        "input face geometry should consist of a single mesh");

    // Two meshes fail whatever their count, also when together they hold a version's count.
    for (const unsigned first : {points112, points112 / 2, 0u}) {
        // With first = points112 the second mesh is empty, with 0 the first one is, and with half
        // the two share the count.
        wn::geo::Geo two = geoOfPoints(first);
        two.addMesh(geoOfPoints(points112 - first).mesh(0));
        EXPECT_EQ(thrownMessage<wn::exceptions::MienWatchGeoInputException>([&] { wn::checkInputGeo(two, folder); }),
                  "input face geometry should consist of a single mesh")
            << first;
    }
}

} // namespace
