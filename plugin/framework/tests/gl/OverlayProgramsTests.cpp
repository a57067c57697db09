// The three overlay programs as GL sees them: built without GL, compiled and linked by the set-up job
// on Mesa, with their attributes and every uniform found by name.
#include "RenderTest.h"

#include "gl_testing/GLCallLog.h"
#include "pluginlog_testing/RecordedLog.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace rendertest;
using framework::IgnoredFacesProgram;
using framework::TrianglesProgram;
using framework::WireframeProgram;

// The link-status query name is passed to the raw glGetProgramiv, which bypasses the wrappers.
constexpr std::uint32_t GL_LINK_STATUS = 0x8B82;

// Splits on line feeds. Text that starts with a line feed yields an empty first element, and a
// trailing line feed adds no empty last element.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> split;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        split.push_back(line);
    }
    return split;
}

TEST(OverlayPrograms, AreBuiltWithoutGLAndOnlyTheWireframeHasAGeometryStage)
{
    // The call log exists before the three programs are constructed, so any GL call a constructor
    // made would appear in the first take().
    gltest::GLCallLog glCalls;
    const WireframeProgram wireframe;
    const TrianglesProgram triangles;
    const IgnoredFacesProgram ignoredFaces;
    EXPECT_EQ(glCalls.take(), std::vector<std::string>{});

    // This is an ASSERT because the wireframe's geometry text is dereferenced further down.
    ASSERT_TRUE(wireframe.geometryShaderText());
    EXPECT_FALSE(triangles.geometryShaderText());
    EXPECT_FALSE(ignoredFaces.geometryShaderText());
    // Only the geometry text loses its common indentation; the others keep the indentation of their
    // pieces, after a line feed.
    EXPECT_EQ(lines(*wireframe.geometryShaderText()).front(), "#version 330 core");
    // Each of these six texts must start with a line feed, which makes element 0 empty, followed
    // by the version directive indented by four spaces.
    for (const std::string& text :
         {wireframe.vertexShaderText(), wireframe.fragmentShaderText(), triangles.vertexShaderText(),
          triangles.fragmentShaderText(), ignoredFaces.vertexShaderText(), ignoredFaces.fragmentShaderText()}) {
        EXPECT_EQ(lines(text).at(0), "");
        EXPECT_EQ(lines(text).at(1), "    #version 330 core");
    }
}

// Uniforms are named as in the GLSL, or their uploads would go nowhere.
TEST(OverlayPrograms, CompileAndLinkOnMesaWithEveryAttributeAndUniformFoundByName)
{
    {
        // Records Debug-and-above messages on the program log channel during set-up. An empty
        // record means compiling and linking logged nothing.
        pluginlog_testing::RecordedLog programLog("io.corvane.opengl.Program.Companion", logging::Severity::Debug);
        framework::postGLResourcesSetUp();
        // The set-up is posted to the worker, and waiting makes sure it has run before the log is
        // checked and the programs are queried.
        waitForWorker();
        EXPECT_EQ(programLog.take(), std::vector<std::string>{});
    }
    struct Lookup {
        std::string program;
        std::vector<std::int32_t> linked, attributes, uniforms;
    };
    // Link status and whether each name has a location, asked of GL directly.
    const auto lookUp = [](const std::string& name, const framework::OverlayProgram& program,
                           const std::vector<std::string>& attributes, std::vector<std::string> uniforms) {
        // The five matrices and the colour are uniforms of every overlay program, so they are
        // appended to each program's own names.
        for (const auto* matrix :
             {&program.viewport, &program.ae, &program.projection, &program.view, &program.model}) {
            uniforms.push_back(matrix->name());
        }
        uniforms.push_back(program.color.name());
        const std::uint32_t id = program.programId()->id;
        // linked starts with a single zero, which gives glGetProgramiv an element to write the
        // status into.
        Lookup found{name, {0}, {}, {}};
        rawGL<void(std::uint32_t, std::uint32_t, std::int32_t*)>("glGetProgramiv")(id, GL_LINK_STATUS,
                                                                                   found.linked.data());
        const auto attribLocation = rawGL<std::int32_t(std::uint32_t, const char*)>("glGetAttribLocation");
        const auto uniformLocation = rawGL<std::int32_t(std::uint32_t, const char*)>("glGetUniformLocation");
        for (const std::string& attribute : attributes) {
            // Each name becomes 1 if GL gives it a non-negative location, else 0, so a missing
            // name shows as a 0 in a vector expected to be all ones.
            found.attributes.push_back(attribLocation(id, attribute.c_str()) >= 0);
        }
        for (const std::string& uniform : uniforms) {
            found.uniforms.push_back(uniformLocation(id, uniform.c_str()) >= 0);
        }
        return found;
    };
    const std::vector<Lookup> found = inSharedContext([&] {
        const WireframeProgram& wireframe = **framework::wireframeProgram().resource();
        return std::vector<Lookup>{
            lookUp("wireframe", wireframe, {"vPos", "vNorm"},
                   {wireframe.lit.name(), wireframe.backfaceCulling.name(),
                    wireframe.pointLights.name() + "[2].quadratic", wireframe.uViewPort.name(),
                    wireframe.uLineWidth.name()}),
            lookUp("triangles", **framework::trianglesProgram().resource(), {"vPos"}, {}),
            lookUp("ignored faces", **framework::ignoredFacesProgram().resource(), {"vPos", "vHighlightingEnabled"},
                   {}),
        };
    });
    for (const Lookup& lookup : found) {
        EXPECT_EQ(lookup.linked, std::vector<std::int32_t>{1}) << lookup.program;
        EXPECT_EQ(lookup.attributes, std::vector<std::int32_t>(lookup.attributes.size(), 1)) << lookup.program;
        EXPECT_EQ(lookup.uniforms, std::vector<std::int32_t>(lookup.uniforms.size(), 1)) << lookup.program;
    }
    // Tearing down and waiting means the next test starts without these programs set up.
    framework::postGLResourcesTearDown();
    waitForWorker();
}

} // namespace
