// The log lines of the face-mesh readers: a debug line for every read, a warning before every failure.
#include "face_testing/FaceMeshFbx.h"
#include "face_testing/LogCapture.h"
#include "face_testing/TempFolder.h"
#include "face_testing/TextFile.h"
#include "mw/geo/HModelGeo.h"
#include "mw/geo/MeshFiles.h"
#include "wn/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using face_testing::LogCapture;
using Lines = std::vector<std::string>;

// Fixture for the reader tests: it captures log lines and gives each test a temporary folder in
// which to write its input files.
class FaceMeshLog : public testing::Test {
protected:
    void SetUp() override
    {
        LogCapture::install();
        // Clearing right after installing keeps lines logged earlier in the process out of this
        // test's expectations.
        LogCapture::clear();
    }

    // Every call writes to the same name "input", so a later call overwrites the earlier text;
    // each test reads a path before it writes the next one.
    std::filesystem::path file(std::string const& text)
    {
        return face_testing::writeTextFile(folder.path() / "input", text);
    }

    // Wraps the path in double quotes, as the readers print it: /tmp/x/input becomes
    // "/tmp/x/input".
    std::string quoted(std::filesystem::path const& path) const { return '"' + path.string() + '"'; }

    // Runs a read that must fail with a ModelLoadingException; the debug and warning lines it logged.
    std::pair<Lines, Lines> failingRead(std::function<void()> const& read)
    {
        // Clearing here means the returned lines come only from the read, not from writing the
        // file or from earlier reads in the same test.
        LogCapture::clear();
        EXPECT_THROW(read(), wn::exceptions::ModelLoadingException);
        // Debug lines first and warnings second, so a test can compare the result with one
        // std::pair or check only .second.
        return {LogCapture::messages("DEBUG"), LogCapture::messages("WARN")};
    }

    face_testing::TempFolder folder;
};

TEST_F(FaceMeshLog, PolygroupFailuresAreWarnedWithTheQuotedPath)
{
    // Nothing is written at this path, so opening it fails.
    const auto absent = folder.path() / "absent";
    EXPECT_EQ(failingRead([&] { mw::geo::readPolygroups(absent, 3); }),
              std::pair(Lines{"reading polygroups file " + quoted(absent)},
                        Lines{"cannot open polygroups file " + quoted(absent)}));
    // Each row pairs a malformed polygroups text with the start of its warning: a line with three
    // fields, a first field that is not a number, and a first field of 0 each give a different
    // prefix.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"1,a,b\n", "cannot parse polygroups file "},
        {"x,a\n", "cannot parse(1) polygroups file "},
        {"0,a\n", "cannot parse(2) polygroups file "},
    };
    for (auto const& [text, warning] : cases) {
        const auto path = file(text);
        // Only the warnings are compared here; the debug line was already checked with the absent
        // file.
        EXPECT_EQ(failingRead([&] { mw::geo::readPolygroups(path, 3); }).second, Lines{warning + quoted(path)});
    }
}

// readUvSetNames does not throw. When the file is absent or malformed it returns the single name
// "custom 1" and logs a warning.
TEST_F(FaceMeshLog, UvNamesFileProblemsAreWarnedAndNeverThrown)
{
    const mw::geo::HModelGeo face;
    const auto absent = folder.path() / "absent";
    LogCapture::clear();
    EXPECT_EQ(mw::geo::readUvSetNames(absent, face), Lines{"custom 1"});
    EXPECT_EQ(LogCapture::messages("DEBUG"), Lines{"reading uv names from " + quoted(absent)});
    // The expected warning is pinned character for character, quotes included.
    EXPECT_EQ(LogCapture::messages("WARN"), Lines{"No uv names file: \"\"" + absent.string() + "\""});

    // The first line is valid, yet the result is still the fallback, so one bad line discards the
    // whole file; only the first bad line "1,a,b" is warned, not "2,c,d".
    const auto malformed = file("0,Main\n1,a,b\n2,c,d\n");
    LogCapture::clear();
    EXPECT_EQ(mw::geo::readUvSetNames(malformed, face), Lines{"custom 1"});
    EXPECT_EQ(LogCapture::messages("WARN"),
              Lines{"Invalid format of file: \"\"" + malformed.string() + "\"\" line: 1,a,b"});

    LogCapture::clear();
    // A file with only a valid line gives its name and no warning.
    EXPECT_EQ(mw::geo::readUvSetNames(file("0,Main\n"), face), Lines{"Main"});
    EXPECT_TRUE(LogCapture::messages("WARN").empty());
}

TEST_F(FaceMeshLog, MarkupFailuresAreWarnedWithTheirWholeText)
{
    // The same two-field text is rejected by both markup readers; each warning carries the
    // reader's file kind and the CSV error, without the path.
    const auto path = file("1,2\n");
    EXPECT_EQ(failingRead([&] { mw::geo::readLandmarksMarkup(path, 10); }),
              std::pair(Lines{"reading landmarks markup from " + quoted(path)},
                        Lines{"failed to parse landmarks file: CSV file: illegal format"}));
    EXPECT_EQ(failingRead([&] { mw::geo::readPinsMarkup(path, 10); }),
              std::pair(Lines{"reading pins markup from " + quoted(path)},
                        Lines{"failed to parse presetpins file: CSV file: illegal format"}));
}

TEST_F(FaceMeshLog, ObjReadsAreLoggedAndTheirFailuresWarned)
{
    const auto absent = folder.path() / "absent.obj";
    EXPECT_EQ(failingRead([&] { mw::geo::readObj(absent); }),
              std::pair(Lines{"reading obj geometry from " + quoted(absent)},
                        Lines{"failed to read obj geometry from " + quoted(absent)}));
    // The face refers to vertex 2 while only one vertex is defined, so the read fails with an
    // out-of-range warning.
    const auto outside = file("v 0 0 0\nf 1 1 2\n");
    EXPECT_EQ(failingRead([&] { mw::geo::readObj(outside); }).second,
              Lines{"face geometry index out of range in obj geometry " + quoted(outside)});

    LogCapture::clear();
    // The same file with every index at 1 reads successfully, logs only its one debug line and no
    // warning; the returned geometry is not used.
    mw::geo::readObj(file("v 0 0 0\nf 1 1 1\n"));
    EXPECT_EQ(LogCapture::messages("DEBUG").size(), 1u);
    EXPECT_TRUE(LogCapture::messages("WARN").empty());
}

TEST_F(FaceMeshLog, FbxFailuresAreWarnedWithTheQuotedPath)
{
    const auto absent = folder.path() / "absent.fbx";
    EXPECT_EQ(failingRead([&] { mw::geo::readFbx(absent); }),
              std::pair(Lines{"reading fbx geometry from " + quoted(absent)},
                        Lines{"failed to read fbx geometry from " + quoted(absent)}));

    // A text with an ASCII FBX header is rejected, and the warning appends the parser's reason
    // after ". Error - ".
    const auto ascii = file("; FBX 7.4.0 project file\n");
    EXPECT_EQ(failingRead([&] { mw::geo::readFbx(ascii); }).second,
              Lines{"failed to parse fbx geometry from " + quoted(ascii) +
                    ". Error - FBX: not a binary FBX file (header missing)"});

    // Builds the FBX document of a 1x1 grid face mesh, lets change edit it and writes it to
    // "changed.fbx". Every call overwrites that one file, so each returned path is read before the
    // next call.
    const auto withGeometry = [&](std::function<void(fbx::Document&)> change) {
        fbx::Document document = face_testing::faceMeshFbxDocument(face_testing::gridFaceMesh(1, 1));
        change(document);
        const auto path = folder.path() / "changed.fbx";
        face_testing::writeFbxDocument(path, document);
        return path;
    };
    // name is captured by copy because the returned edit runs after this call has returned.
    const auto removeChild = [](std::string name) {
        return [=](fbx::Document& document) {
            std::erase_if(face_testing::faceMeshFbxGeometry(document).children,
                          [&](fbx::Node const& child) { return child.name == name; });
        };
    };
    const auto noPoints = withGeometry(removeChild("Vertices"));
    EXPECT_EQ(failingRead([&] { mw::geo::readFbx(noPoints); }).second,
              Lines{"no points fbx geometry in " + quoted(noPoints)});
    const auto noFaces = withGeometry(removeChild("PolygonVertexIndex"));
    EXPECT_EQ(failingRead([&] { mw::geo::readFbx(noFaces); }).second,
              Lines{"no faces fbx geometry in " + quoted(noFaces)});
    // Erasing the document's top-level Connections nodes makes the reader report no mesh, while
    // the geometry node itself stays intact.
    const auto noMesh = withGeometry([](fbx::Document& document) {
        std::erase_if(document.nodes, [](fbx::Node const& node) { return node.name == "Connections"; });
    });
    EXPECT_EQ(failingRead([&] { mw::geo::readFbx(noMesh); }).second,
              Lines{"no mesh fbx geometry in " + quoted(noMesh)});
    const auto outside = withGeometry([](fbx::Document& document) {
        for (fbx::Node& child : face_testing::faceMeshFbxGeometry(document).children) {
            if (child.name == "PolygonVertexIndex") {
                // The 1x1 grid has 4 control points. FBX marks the last index of a polygon with
                // its bitwise complement, so ~9 is read as index 9, which the message reports as
                // not below 4.
                child.properties[0] = std::vector<std::int32_t>{0, 1, ~9};
            }
        }
    });
    EXPECT_EQ(failingRead([&] { mw::geo::readFbx(outside); }).second,
              Lines{"failed to parse fbx geometry from " + quoted(outside) +
                    ". Error - polygon vertex index 9 is not below the 4 control points"});
}

} // namespace
