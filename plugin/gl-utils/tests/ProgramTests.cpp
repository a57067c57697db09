// Programs on real GL: the order of their shader calls, what a broken shader logs, the cleanup after
// a failing call, and the GL calls that uniform assignments make.
#include "GLTest.h"
#include "TestPrograms.h"

#include "opengl/GLErrors.h"

#include <functional>

namespace {

using namespace opengl;
using gltest::EntryReplacement;
using gltest::GLTest;
using gltest::LitProgram;
using gltest::TextProgram;

// Programs adds nothing to GLTest.
class Programs : public GLTest {};

// The result a debug line shows for the call `call` ("glCreateProgram()" -> "ProgramID(id=3)").
std::string resultOf(const std::vector<std::string>& lines, const std::string& call)
{
    // The " -> " in the prefix means only lines that show a result can match; the first matching
    // line wins.
    const std::string prefix = "D|" + call + " -> ";
    for (const std::string& line : lines) {
        if (line.starts_with(prefix)) {
            return line.substr(prefix.size());
        }
    }
    // With no match, the test is marked failed and an empty result lets it go on.
    ADD_FAILURE() << "no line for " << call;
    return "";
}

TEST_F(Programs, CompileAttachesVertexGeometryFragmentAndDetachesAndDeletesInMadeOrder)
{
    // Runs the same checks once without and once with a geometry stage.
    for (const bool withGeometry : {false, true}) {
        TextProgram program(gltest::passVertexText, gltest::whiteFragmentText,
                            withGeometry ? std::optional<std::string>(gltest::passGeometryText) : std::nullopt);
        inContext([&] {
            program.compile();
            const std::vector<std::string> lines = takeLines();
            ASSERT_TRUE(program.programId().has_value());
            const std::string p = program.programId()->toString();
            // compile does not expose its shader IDs, so they are read from the lines it logged.
            const std::string v = resultOf(lines, "glCreateShader(Vertex)");
            const std::string f = resultOf(lines, "glCreateShader(Fragment)");
            const std::string g = withGeometry ? resultOf(lines, "glCreateShader(Geometry)") : "";

            std::vector<std::string> expected;
            // Every shader logs create, source, compile and then a compile-status query, in that
            // order; text is the only source string.
            const auto shaderLines = [&](const std::string& type, const std::string& id, const char* text) {
                expected.push_back("D|glCreateShader(" + type + ") -> " + id);
                expected.push_back("D|glShaderSource(" + id + ", [" + text + "])");
                expected.push_back("D|glCompileShader(" + id + ")");
                expected.push_back("D|glGetShaderiv(" + id + ", CompileStatus, params)");
            };
            shaderLines("Vertex", v, gltest::passVertexText);
            shaderLines("Fragment", f, gltest::whiteFragmentText);
            if (withGeometry) {
                shaderLines("Geometry", g, gltest::passGeometryText);
            }
            expected.push_back("D|glCreateProgram() -> " + p);
            // Attachment follows pipeline order (vertex, geometry, fragment). Detach and delete
            // follow creation order (vertex, fragment, geometry).
            const std::vector<std::string> attached = withGeometry ? std::vector{v, g, f} : std::vector{v, f};
            const std::vector<std::string> made = withGeometry ? std::vector{v, f, g} : std::vector{v, f};
            for (const std::string& shader : attached) {
                expected.push_back("D|glAttachShader(" + p + ", " + shader + ")");
            }
            expected.push_back("D|glLinkProgram(" + p + ")");
            expected.push_back("D|glGetProgramiv(" + p + ", LinkStatus, params)");
            for (const std::string& shader : made) {
                expected.push_back("D|glDetachShader(" + p + ", " + shader + ")");
            }
            for (const std::string& shader : made) {
                expected.push_back("D|glDeleteShader(" + shader + ")");
            }
            EXPECT_EQ(lines, expected) << "geometry stage: " << withGeometry;

            std::int32_t linked = 0;
            // This query runs after takeLines, so its line is not part of lines.
            gl.GetProgramiv(*program.programId(), ProgramParam::LinkStatus, &linked);
            EXPECT_EQ(linked, 1);
            program.deleteProgram();
        });
    }
}

class ProgramLog : public GLTest {
protected:
    // With this name passed to GLTest, takeLines here yields only the two error lines checked
    // below and none of the wrapper's debug lines.
    ProgramLog() : GLTest("io.corvane.opengl.Program.Companion") {}
};

TEST_F(ProgramLog, ABrokenShaderLogsItsInfoLogAndTheLinkFailureAndRaisesNothing)
{
    // This vertex source does not compile, so the program built from it cannot link.
    const std::string brokenVertex = "#version 410 core\nin vec2 position;\nvoid main() { gl_Position = "
                                     "vec4(position, 0.0, 1.0) }\n";
    TextProgram program(brokenVertex, gltest::whiteFragmentText);
    inContext([&] {
        program.compile();
        const std::vector<std::string> lines = takeLines();
        // compile keeps a program id even though linking failed, and it throws nothing.
        ASSERT_TRUE(program.programId().has_value());

        // GL's own wording, fetched the same way by hand.
        const ShaderID shader = gl.CreateShader(ShaderType::Vertex);
        gl.ShaderSource(shader, {brokenVertex});
        gl.CompileShader(shader);
        // 4096 caps how many characters of the log are fetched.
        const std::string shaderLog = gl.GetShaderInfoLog(shader, 4096);
        gl.DeleteShader(shader);
        const std::string programLog = gl.GetProgramInfoLog(*program.programId(), 4096);
        ASSERT_FALSE(shaderLog.empty());
        ASSERT_FALSE(programLog.empty());
        // Each error line is a fixed header, a newline and a space, then GL's own log text.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"E|ERROR::SHADER::VERTEX::COMPILATION_FAILED\n " + shaderLog,
                                            "E|PROGRAM LINK ERROR\n " + programLog}));

        // compile raised nothing, but using the unlinked program makes GL report
        // GL_INVALID_OPERATION, which the wrapper throws.
        try {
            gl.UseProgram(*program.programId());
            ADD_FAILURE() << "an unlinked program was made current";
        } catch (const OpenGLException& e) {
            EXPECT_STREQ(e.what(),
                         "An OpenGL error occurred: glUseProgram returned GL_INVALID_OPERATION. Set of "
                         "state for a command is not legal for the parameters given to that command.");
        }
        program.deleteProgram();
    });
}

TEST_F(Programs, DeletingOrAssigningBeforeCompileFailsBeforeAnyGLCall)
{
    LitProgram program;
    inContext([&] {
        // Deleting the program and assigning a uniform on a program that was never compiled all
        // throw NullReferenceException.
        const std::function<void()> uses[] = {
            [&] { program.deleteProgram(); },
            [&] {
                program.color = GLVec4{{1, 0, 0, 1}};
            },
            [&] { program.pointLights = GLArray3<PointLight>{}; },
        };
        for (const auto& use : uses) {
            EXPECT_THROW(use(), utils::NullReferenceException);
        }
        // No line at all means none of the uses reached a GL call.
        EXPECT_EQ(takeLines(), std::vector<std::string>{});
        EXPECT_FALSE(program.programId().has_value());
    });
}

// GL's view of a name: a query about a deleted one is refused with GL_INVALID_VALUE.
bool exists(const std::function<void(std::int32_t*)>& query)
{
    std::int32_t value = 0;
    try {
        // Any OpenGLException counts as the name being gone, whatever error GL reported.
        query(&value);
        return true;
    } catch (const OpenGLException&) {
        return false;
    }
}

// The number in a name's text: "ShaderID(id=7)" gives 7.
std::uint32_t nameNumber(const std::string& text)
{
    // The digits after '=' are read; stoul stops at the closing ')'.
    return static_cast<std::uint32_t>(std::stoul(text.substr(text.find('=') + 1)));
}

TEST_F(Programs, AFailingCallInsideCompileDeletesWhatWasMadeAndLeavesNoProgramId)
{
    struct Row {
        // The GL entry point that is unloaded for this row.
        std::string entryPoint;
        // Blanks that entry point, then compiles.
        std::function<void(Program&)> compileWithoutIt;
        // Whether glCreateProgram ran before the failing call.
        bool programMade;
        // The shader types created before the failure, in creation order.
        std::vector<std::string> shaderTypesMade;
    };
    const Row rows[] = {
        {"glLinkProgram",
         [](Program& program) {
             // While blank lives, the glLinkProgram pointer is null, so the wrapper throws instead
             // of calling GL.
             EntryReplacement blank(glFunctions().glLinkProgram, nullptr);
             program.compile();
         },
         true,
         {"Vertex", "Fragment"}},
        {"glCompileShader",
         [](Program& program) {
             // The first glCompileShader fails, so only the vertex shader exists and no program
             // has been created yet.
             EntryReplacement blank(glFunctions().glCompileShader, nullptr);
             program.compile();
         },
         false,
         {"Vertex"}},
    };
    for (const Row& row : rows) {
        TextProgram program(gltest::passVertexText, gltest::whiteFragmentText);
        inContext([&] {
            try {
                row.compileWithoutIt(program);
                ADD_FAILURE() << row.entryPoint << ": compile succeeded";
            } catch (const utils::NullReferenceException& e) {
                // The entry point's name appears in the message.
                EXPECT_EQ(e.what(), "OpenGL entry point " + row.entryPoint + " is not loaded.");
            }
            EXPECT_FALSE(program.programId().has_value()) << row.entryPoint;
            const std::vector<std::string> lines = takeLines();

            // The failing call, then the deletions: the program first, then every shader made.
            std::vector<std::string> deletions;
            std::optional<ProgramID> made;
            if (row.programMade) {
                const std::string p = resultOf(lines, "glCreateProgram()");
                deletions.push_back("D|glDeleteProgram(" + p + ")");
                // The number is recovered from the logged text so GL can be asked about the name
                // afterwards.
                made = ProgramID{nameNumber(p)};
            }
            std::vector<ShaderID> shaders;
            for (const std::string& type : row.shaderTypesMade) {
                const std::string s = resultOf(lines, "glCreateShader(" + type + ")");
                deletions.push_back("D|glDeleteShader(" + s + ")");
                shaders.push_back(ShaderID{nameNumber(s)});
            }
            ASSERT_GT(lines.size(), deletions.size());
            // The deletions must be the last lines, with the failing call just before them. In the
            // glLinkProgram row there are three deletions, so the failure is the fourth line from
            // the end.
            const auto failure = lines.end() - static_cast<std::ptrdiff_t>(deletions.size()) - 1;
            EXPECT_TRUE(failure->starts_with("E|" + row.entryPoint + "(")) << *failure;
            EXPECT_EQ(std::vector<std::string>(failure + 1, lines.end()), deletions);

            if (made) {
                EXPECT_FALSE(exists([&](std::int32_t* v) { gl.GetProgramiv(*made, ProgramParam::LinkStatus, v); }));
            }
            // In GL, a shader attached to a program is only flagged for deletion. Deleting the
            // program first detaches them, so GL must now refuse the shader names too.
            for (const ShaderID shader : shaders) {
                EXPECT_FALSE(exists([&](std::int32_t* v) { gl.GetShaderiv(shader, ShaderParam::DeleteStatus, v); }))
                    << shader.toString();
            }
        });
    }
}

// Uniforms adds withProgram to GLTest.
class Uniforms : public GLTest {
protected:
    // Runs `body` with a compiled LitProgram in use; the lines so far are dropped.
    void withProgram(const std::function<void(LitProgram&)>& body)
    {
        inContext([&] {
            LitProgram program;
            program.compile();
            std::int32_t linked = 0;
            // A failed link stops the test and prints GL's program log.
            gl.GetProgramiv(*program.programId(), ProgramParam::LinkStatus, &linked);
            ASSERT_EQ(linked, 1) << gl.GetProgramInfoLog(*program.programId(), 4096);
            gl.UseProgram(*program.programId());
            // Drops the compile and use lines so body sees only its own.
            takeLines();
            body(program);
            // Deletes the program after body returns; a body that fails an ASSERT returns early
            // and still reaches this line.
            program.deleteProgram();
        });
    }
};

TEST_F(Uniforms, EachPrimitiveUploadsAtItsOwnLocationWithItsOwnCall)
{
    withProgram([&](LitProgram& program) {
        const ProgramID id = *program.programId();
        const math::Mat4F shift = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0.5f, 0, 1, 0, 0.25f, 0, 0, 1, 0, 0, 0, 0, 1);
        struct Row {
            std::function<void()> assign;
            std::string name;
            // The '#' is replaced by the text of the row's location.
            std::string upload; // the call's name and its arguments after the location
        };
        // Each row assigns one uniform. GLBool goes up through glUniform1i as 1 or 0, and model
        // prints through Mat4F's toString.
        const Row rows[] = {
            {[&] { program.lit = GLBool{true}; }, "lit", "glUniform1i(#, 1)"},
            {[&] { program.lit = GLBool{false}; }, "lit", "glUniform1i(#, 0)"},
            {[&] { program.brightness = GLFloat{0.5f}; }, "brightness", "glUniform1f(#, 0.5)"},
            {[&] {
                 program.shift = GLVec2{{0.25f, -0.5f}};
             },
             "shift", "glUniform2f(#, Vec2F(a=[0.25, -0.5]))"},
            {[&] {
                 program.color = GLVec4{{1, 0.5f, 0, 1}};
             },
             "color", "glUniform4f(#, Vec4F(a=[1.0, 0.5, 0.0, 1.0]))"},
            {[&] { program.model = GLMat4{shift}; }, "model", "glUniformMatrix4fv(#, [" + shift.toString() + "])"},
            // Not in the program: location -1, which GL ignores without an error.
            {[&] {
                 program.missing = GLVec3{{1, 2, 3}};
             },
             "missing", "glUniform3f(#, Vec3F(a=[1.0, 2.0, 3.0]))"},
        };
        for (const Row& row : rows) {
            // The location is looked up by hand and that line is dropped, so the lookup the
            // assignment itself logs is compared.
            const LocationID location = gl.GetUniformLocation(id, row.name);
            takeLines();
            row.assign();
            std::string upload = row.upload;
            upload.replace(upload.find('#'), 1, location.toString());
            // Every assignment logs its own location lookup, then exactly one upload at that
            // location.
            EXPECT_EQ(takeLines(),
                      (std::vector<std::string>{"D|glGetUniformLocation(" + id.toString() + ", " + row.name + ") -> " +
                                                    location.toString(),
                                                "D|" + upload}));
        }
        // After the assignment, missing still resolves to -1.
        EXPECT_EQ(gl.GetUniformLocation(id, "missing"), LocationID{-1});
    });
}

TEST_F(Uniforms, ThreePointLightsUploadTwentyOneLeavesInFieldOrderPerIndex)
{
    withProgram([&](LitProgram& program) {
        // The constructor takes a vec3, three floats, then three vec3s; the upload order checked
        // below is different.
        const PointLight light{GLVec3{{1, 2, 3}}, GLFloat{1},        GLFloat{0},       GLFloat{0},
                               GLVec3{{0, 0, 0}}, GLVec3{{1, 1, 1}}, GLVec3{{1, 1, 1}}};
        // One assignment of the whole array makes every lookup, and those lines are collected
        // below.
        program.pointLights = GLArray3<PointLight>{{light, light, light}};

        std::vector<std::string> names;
        const std::string prefix = "D|glGetUniformLocation(" + program.programId()->toString() + ", ";
        for (const std::string& line : takeLines()) {
            if (line.starts_with(prefix)) {
                // Keeps the uniform name between the prefix and ") -> ".
                names.push_back(line.substr(prefix.size(), line.find(") -> ", prefix.size()) - prefix.size()));
            }
        }
        std::vector<std::string> expected;
        // The expected list holds 3 × 7 = 21 names: all seven fields of index 0, then of 1, then
        // of 2.
        for (const char* index : {"0", "1", "2"}) {
            for (const char* field :
                 {"position", "ambient", "diffuse", "specular", "constant", "linear", "quadratic"}) {
                expected.push_back("pointLights[" + std::string(index) + "]." + field);
            }
        }
        EXPECT_EQ(names, expected);
    });
}

} // namespace
