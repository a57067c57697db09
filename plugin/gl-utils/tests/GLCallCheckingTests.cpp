// The checked-call convention on real GL: GL errors become exceptions named after the GL function, each
// call writes one debug line or one error line, and entry points that are not loaded fail before GL.
#include "GLTest.h"

#include "appkit/CGL.h"
#include "opengl/GLErrors.h"

#include <deque>

namespace {

using namespace opengl;
using gltest::EntryReplacement;
using gltest::GLTest;

// Has no members of its own. inContext and takeLines come from GLTest.
class GLCallChecking : public GLTest {};

// These are the tails of exception messages. The full text is "An OpenGL error occurred:
// <function> returned " followed by one of them.
const std::string invalidOperation =
    "GL_INVALID_OPERATION. Set of state for a command is not legal for the parameters given to that command.";
const std::string invalidValue = "GL_INVALID_VALUE. A value parameter is not a legal value for that function.";

// The message of the OpenGLException that `call` raises; "" (and a test failure) when it raises none.
template <class Call>
std::string openGLFailure(Call&& call)
{
    // Only OpenGLException is caught here. Any other exception leaves the helper and fails the
    // test.
    try {
        call();
    } catch (const OpenGLException& e) {
        return e.what();
    }
    ADD_FAILURE() << "no OpenGLException";
    return "";
}

TEST_F(GLCallChecking, AGLErrorRaisesNamingTheFunctionAndWritesOnlyAnErrorLineWithTheCallText)
{
    inContext([&] {
        // A newly created program is not linked, which is what makes glUseProgram fail.
        const ProgramID unlinked = gl.CreateProgram();
        takeLines();
        const std::string message = "An OpenGL error occurred: glUseProgram returned " + invalidOperation;
        EXPECT_EQ(openGLFailure([&] { gl.UseProgram(unlinked); }), message);
        // Exactly one line is written: the error line takes the place of the debug line and
        // carries the same call text.
        EXPECT_EQ(takeLines(),
                  std::vector<std::string>{"E|glUseProgram(" + unlinked.toString() +
                                           ") throws opengl::OpenGLException: " + message});
        gl.DeleteProgram(unlinked);
    });
}

TEST_F(GLCallChecking, NegativeCountsAndLengthsAllocateNothingAndAreRefusedByGL)
{
    inContext([&] {
        const ShaderID shader = gl.CreateShader(ShaderType::Vertex);
        struct Case {
            std::string callText;
            std::function<void()> call;
        };
        // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not
        // fit in an int. The call text still prints it as -2147483648.
        const Case cases[] = {
            {"glGenBuffers(-1)", [] { gl.GenBuffers(-1); }},
            {"glGenFramebuffers(-1)", [] { gl.GenFramebuffers(-1); }},
            {"glGenVertexArrays(-2147483648)", [] { gl.GenVertexArrays(-2147483647 - 1); }},
            {"glGetShaderInfoLog(" + shader.toString() + ", -1)", [&] { gl.GetShaderInfoLog(shader, -1); }},
        };
        takeLines();
        for (const Case& c : cases) {
            // The function name is the call text up to its first parenthesis. For example,
            // "glGenBuffers(-1)" gives "glGenBuffers".
            const std::string name = c.callText.substr(0, c.callText.find('('));
            const std::string message = "An OpenGL error occurred: " + name + " returned " + invalidValue;
            EXPECT_EQ(openGLFailure(c.call), message);
            EXPECT_EQ(takeLines(),
                      std::vector<std::string>{"E|" + c.callText + " throws opengl::OpenGLException: " + message});
        }
        gl.DeleteShader(shader);
    });
}

// Hands out queued error codes one per glGetError call, then returns 0, meaning no error, once the
// queue is empty.
std::deque<glabi::GLenum> pendingErrors;
glabi::GLenum pendingErrorsFirst()
{
    if (pendingErrors.empty()) {
        return 0;
    }
    const glabi::GLenum code = pendingErrors.front();
    pendingErrors.pop_front();
    return code;
}

TEST_F(GLCallChecking, EachCallReportsOnePendingErrorUnderItsOwnName)
{
    inContext([&] {
        // Mesa keeps a single error flag; GL may keep several.
        EntryReplacement getError(glFunctions().glGetError, pendingErrorsFirst);
        // Each checked call reads only one code. glEnable takes the first code, the first
        // glDisable takes the second, and the second glDisable finds the queue empty and succeeds.
        pendingErrors = {0x0502, 0x0501};
        EXPECT_EQ(openGLFailure([] { gl.Enable(Capability::Blend); }),
                  "An OpenGL error occurred: glEnable returned " + invalidOperation);
        EXPECT_EQ(openGLFailure([] { gl.Disable(Capability::Blend); }),
                  "An OpenGL error occurred: glDisable returned " + invalidValue);
        gl.Disable(Capability::Blend);
        const std::vector<std::string> lines = takeLines();
        ASSERT_EQ(lines.size(), 3u);
        // The first two lines are error lines. Only the call that succeeded writes a debug line.
        EXPECT_EQ(lines[2], "D|glDisable(Blend)");
    });
}

TEST_F(GLCallChecking, AnErrorCodeOutsideTheTableStillFailsTheCall)
{
    using PushDebugGroup = void (*)(glabi::GLenum, glabi::GLuint, glabi::GLsizei, const glabi::GLchar*);
    using PopDebugGroup = void (*)();
    // These entry points are fetched by name and called directly, unchecked, so no error is read
    // between pushes.
    const auto push = reinterpret_cast<PushDebugGroup>(appkit::openGLEntryPoint("glPushDebugGroup"));
    const auto pop = reinterpret_cast<PopDebugGroup>(appkit::openGLEntryPoint("glPopDebugGroup"));
    constexpr glabi::GLenum applicationSource = 0x824A;
    constexpr int pushes = 1000; // far beyond any debug-group stack depth
    inContext([&] {
        // Overflowing the debug-group stack leaves GL_STACK_OVERFLOW (1283) pending.
        for (int i = 0; i < pushes; ++i) {
            // A length of -1 tells GL that the message ends at its zero byte.
            push(applicationSource, 1, -1, "deep");
        }
        // glEnable itself is valid. The failure comes from the overflow code still pending, which
        // has no entry in the message table and so is printed as a number.
        EXPECT_EQ(openGLFailure([] { gl.Enable(Capability::Blend); }),
                  "An OpenGL error occurred: glEnable returned unknown error 1283.");
        // Pops as many times as pushes were attempted. The pops beyond the successful pushes leave
        // an underflow error pending.
        for (int i = 0; i < pushes; ++i) {
            pop();
        }
        glFunctions().glGetError(); // the underflow of the surplus pops
    });
}

int getErrorCalls = 0;
// Counts the calls and always reports no error.
glabi::GLenum countedGetError()
{
    ++getErrorCalls;
    return 0;
}

TEST_F(GLCallChecking, AnEntryPointThatIsNotLoadedFailsBeforeGLIsCalled)
{
    inContext([&] {
        {
            // A null entry makes glEnable count as not loaded.
            EntryReplacement enable(glFunctions().glEnable, nullptr);
            EntryReplacement getError(glFunctions().glGetError, countedGetError);
            getErrorCalls = 0;
            EXPECT_THROW(
                {
                    try {
                        gl.Enable(Capability::Blend);
                    } catch (const utils::NullReferenceException& e) {
                        EXPECT_STREQ(e.what(), "OpenGL entry point glEnable is not loaded.");
                        throw;
                    }
                },
                utils::NullReferenceException);
            // A count of zero shows that the failure came before any error check.
            EXPECT_EQ(getErrorCalls, 0);
            EXPECT_EQ(takeLines(),
                      std::vector<std::string>{"E|glEnable(Blend) throws utils::NullReferenceException: "
                                               "OpenGL entry point glEnable is not loaded."});
        }
        {
            EntryReplacement getError(glFunctions().glGetError, nullptr);
            // The error line still names glEnable, while the message names the entry point that is
            // missing.
            EXPECT_THROW(gl.Enable(Capability::Blend), utils::NullReferenceException);
            EXPECT_EQ(takeLines(),
                      std::vector<std::string>{"E|glEnable(Blend) throws utils::NullReferenceException: "
                                               "OpenGL entry point glGetError is not loaded."});
        }
        // Resets blending to disabled in case the second block's glEnable reached GL.
        gl.Disable(Capability::Blend);
    });
}

// An unknown status is not a GL error. It throws a plain utils::Exception only after the debug
// line with the raw value has been written.
TEST_F(GLCallChecking, AFramebufferStatusOutsideTheEnumerationFailsAfterTheDebugLine)
{
    inContext([&] {
        // The context has no window-system framebuffer: GL reports GL_FRAMEBUFFER_UNDEFINED (33305).
        gl.BindFramebuffer(FramebufferTarget::GL_FRAMEBUFFER, std::nullopt);
        takeLines();
        try {
            gl.CheckFramebufferStatus(FramebufferTarget::GL_DRAW_FRAMEBUFFER);
            ADD_FAILURE() << "an unknown status was accepted";
        } catch (const OpenGLException&) {
            ADD_FAILURE() << "an unknown status was taken for a GL error";
        } catch (const utils::Exception& e) {
            EXPECT_STREQ(e.what(), "Unknown framebuffer error.");
        }
        // The call succeeded as far as GL is concerned, so the raw status is logged as a debug
        // result.
        EXPECT_EQ(takeLines(), std::vector<std::string>{"D|glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) -> 33305"});
    });
}

TEST_F(GLCallChecking, InfoLogsHoldAtMostMaxLengthBytesUpToTheFirstZero)
{
    inContext([&] {
        const ShaderID broken = gl.CreateShader(ShaderType::Fragment);
        gl.ShaderSource(broken, {"#version 410 core\nvoid main() { undefinedFunction(); }\n"});
        gl.CompileShader(broken);
        std::int32_t logLength = 0;
        gl.GetShaderiv(broken, ShaderParam::InfoLogLength, &logLength);
        ASSERT_GT(logLength, 8);
        const std::string log = gl.GetShaderInfoLog(broken, 512);
        EXPECT_EQ(static_cast<std::int32_t>(log.size()) + 1, logLength);
        EXPECT_NE(log.find("undefinedFunction"), std::string::npos) << log;

        struct Case {
            std::int32_t maxLength;
            std::string expected;
        };
        // maxLength 0 writes nothing and 1 writes only the zero, so both give "". With 8, GL
        // writes 7 characters and a zero. With logLength, which counts the zero, the whole log
        // comes back.
        for (const Case& c : {Case{0, ""}, Case{1, ""}, Case{8, log.substr(0, 7)}, Case{logLength, log}}) {
            takeLines();
            EXPECT_EQ(gl.GetShaderInfoLog(broken, c.maxLength), c.expected) << c.maxLength;
            // The debug line shows the call text and, after the arrow, the returned text.
            EXPECT_EQ(takeLines(),
                      std::vector<std::string>{"D|glGetShaderInfoLog(" + broken.toString() + ", " +
                                               std::to_string(c.maxLength) + ") -> " + c.expected});
        }

        // Linking with a shader that failed to compile fails, which produces a program info log to
        // truncate.
        const ProgramID unlinkable = gl.CreateProgram();
        gl.AttachShader(unlinkable, broken);
        gl.LinkProgram(unlinkable);
        const std::string programLog = gl.GetProgramInfoLog(unlinkable, 512);
        ASSERT_GT(programLog.size(), 7u);
        EXPECT_EQ(gl.GetProgramInfoLog(unlinkable, 8), programLog.substr(0, 7));
        EXPECT_EQ(gl.GetProgramInfoLog(unlinkable, 0), "");
        gl.DeleteProgram(unlinkable);
        gl.DeleteShader(broken);
    });
}

TEST_F(GLCallChecking, ShaderSourcesGoAsUtf8BytesWithTheirTerminatingZeroCounted)
{
    inContext([&] {
        // Three two-byte characters: 3 more bytes than characters.
        const std::string source = "#version 410 core\n// \xC3\xA9t\xC3\xA9 \xC3\xA0 Paris\nvoid main() {}\n";
        const ShaderID shader = gl.CreateShader(ShaderType::Vertex);
        takeLines();
        gl.ShaderSource(shader, {source});
        EXPECT_EQ(takeLines(),
                  std::vector<std::string>{"D|glShaderSource(" + shader.toString() + ", [" + source + "])"});
        std::int32_t length = 0;
        gl.GetShaderiv(shader, ShaderParam::ShaderSourceLength, &length);
        // The shader source length counts bytes plus the terminating zero, not characters.
        EXPECT_EQ(length, static_cast<std::int32_t>(source.size()) + 1);

        gl.ShaderSource(shader, {""});
        gl.GetShaderiv(shader, ShaderParam::ShaderSourceLength, &length);
        // An empty source still counts its terminating zero, giving a length of 1.
        EXPECT_EQ(length, 1);
        gl.DeleteShader(shader);
    });
}

} // namespace
