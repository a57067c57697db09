// The six holders of the shared GL resources on real GL: what the set-up job makes and binds, what
// the tear-down job releases and unbinds, a second round in a new context, an incomplete framebuffer
// and the context's thread.
#include "RenderTest.h"

#include "gl_testing/EntryReplacement.h"
#include "log/Facade.h"
#include "opengl/GLEntryPoints.h"
#include "testsupport/FailureText.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace rendertest;

// Checks the shared GL resources on real GL in three ways: reading holder state on the rendering
// worker, reading GL state through raw entry points, and matching the GL call log collected since
// set-up. Reads go through onWorker or inSharedContext, so each one sees every job posted before
// it, even when the test never waits on a set-up or tear-down future. The fixture pairs one set-up
// with one tear-down around each test. The failure test does both itself, installing a log writer
// that fakes the framebuffer status and restoring writers and severity before its checks. The
// constants are GL enum values for glInteger, which bypasses the checked calls.
constexpr std::uint32_t GL_DRAW_BUFFER = 0x0C01;
constexpr std::uint32_t GL_READ_BUFFER = 0x0C02;
constexpr std::uint32_t GL_DRAW_FRAMEBUFFER_BINDING = 0x8CA6;
constexpr std::uint32_t GL_READ_FRAMEBUFFER_BINDING = 0x8CAA;
constexpr std::int32_t GL_COLOR_ATTACHMENT0 = 0x8CE0;

// Builds the log line a program call leaves, "D|<call>(<id>)", so the tear-down's calls can be
// matched exactly.
std::string programLine(const std::string& call, opengl::ProgramID id)
{
    return "D|" + call + "(" + id.toString() + ")";
}

struct ProgramIds {
    opengl::ProgramID wireframe, triangles, ignoredFaces;
};

// Runs on the worker after the set-up job; each dereference requires its program holder to be
// non-empty.
ProgramIds programIds()
{
    return onWorker([] {
        return ProgramIds{*(*framework::wireframeProgram().resource())->programId(),
                          *(*framework::trianglesProgram().resource())->programId(),
                          *(*framework::ignoredFacesProgram().resource())->programId()};
    });
}

class SharedGLResources : public SharedResourcesTest {};

TEST_F(SharedGLResources, SetUpMakesAFramebufferBoundForReadingAndDrawingThenTheProgramsInOrder)
{
    struct State {
        std::int32_t width, height;
        std::int32_t readBinding, drawBinding, readBuffer, drawBuffer;
        std::uint32_t framebuffer;
        bool managerEmpty;
    };
    // Every read runs in the shared context on the worker, because glInteger calls the raw entry
    // point, which needs that context current.
    const State state = inSharedContext([] {
        const opengl::Framebuffer& framebuffer = *opengl::sharedFramebuffer().resource();
        return State{framebuffer.width(),
                     framebuffer.height(),
                     glInteger(GL_READ_FRAMEBUFFER_BINDING),
                     glInteger(GL_DRAW_FRAMEBUFFER_BINDING),
                     glInteger(GL_READ_BUFFER),
                     glInteger(GL_DRAW_BUFFER),
                     framebuffer.framebuffer().id,
                     (*framework::renderContextManager().resource())->cache.size() == 0};
    });
    // The set-up makes a 100 x 100 framebuffer, binds it for reading and drawing, and uses colour
    // attachment 0 as both read and draw buffer.
    EXPECT_EQ(state.width, 100);
    EXPECT_EQ(state.height, 100);
    EXPECT_EQ(state.readBinding, static_cast<std::int32_t>(state.framebuffer));
    EXPECT_EQ(state.drawBinding, static_cast<std::int32_t>(state.framebuffer));
    EXPECT_EQ(state.readBuffer, GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(state.drawBuffer, GL_COLOR_ATTACHMENT0);
    EXPECT_TRUE(state.managerEmpty);

    // The framebuffer first, then the wireframe, triangles and ignored-faces programs.
    const std::vector<std::string> lines = glCalls.take();
    // Gives the index of the first line with the prefix, or lines.size() when none matches, so a
    // missing glGenFramebuffers line fails the comparison.
    const auto firstLine = [&](const std::string& prefix) {
        return std::distance(lines.begin(), std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                                 return line.rfind(prefix, 0) == 0;
                             }));
    };
    EXPECT_LT(firstLine("D|glGenFramebuffers(1)"), firstLine("D|glCreateShader("));
    const ProgramIds ids = programIds();
    // Exactly three programs, created in the order wireframe, triangles, ignored faces, each log
    // line carrying the id its holder keeps.
    EXPECT_EQ(linesStartingWith(lines, "D|glCreateProgram()"),
              (std::vector<std::string>{"D|glCreateProgram() -> " + ids.wireframe.toString(),
                                        "D|glCreateProgram() -> " + ids.triangles.toString(),
                                        "D|glCreateProgram() -> " + ids.ignoredFaces.toString()}));
}

TEST_F(SharedGLResources, TearDownReleasesEveryResourceAndUnbindsTheFramebufferTheContextLast)
{
    const ProgramIds ids = programIds();
    // A weak pointer lets the test see the context destroyed after tear-down without keeping it
    // alive.
    const std::weak_ptr<opengl::OpenGLContext> context = onWorker([] { return *opengl::sharedGLContext().resource(); });
    // Copied before tear-down so the renderbuffer and framebuffer names are still known when the
    // delete calls are checked.
    const opengl::Framebuffer framebuffer = onWorker([] { return *opengl::sharedFramebuffer().resource(); });
    // Drops the set-up's calls so the next take holds only the tear-down's.
    glCalls.take();

    framework::postGLResourcesTearDown().get();
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 0, 0, 0}));
    // Programs go first, as ignored faces, wireframe, triangles; then the draw and read bindings
    // are cleared before the renderbuffers and the framebuffer are deleted.
    EXPECT_EQ(glCalls.take(),
              (std::vector<std::string>{
                  programLine("glDeleteProgram", ids.ignoredFaces), programLine("glDeleteProgram", ids.wireframe),
                  programLine("glDeleteProgram", ids.triangles), "D|glBindFramebuffer(GL_DRAW_FRAMEBUFFER, null)",
                  "D|glBindFramebuffer(GL_READ_FRAMEBUFFER, null)",
                  "D|glDeleteRenderbuffers([" + framebuffer.colorRenderbuffer().toString() + ", " +
                      framebuffer.depthRenderbuffer().toString() + "])",
                  "D|glDeleteFramebuffers([" + framebuffer.framebuffer().toString() + "])"}));
    const bool everyHolderEmpty = onWorker([] {
        return !opengl::sharedGLContext().resource() && !opengl::sharedFramebuffer().resource() &&
            !framework::wireframeProgram().resource() && !framework::trianglesProgram().resource() &&
            !framework::ignoredFacesProgram().resource() && !framework::renderContextManager().resource();
    });
    EXPECT_TRUE(everyHolderEmpty);
    EXPECT_TRUE(context.expired());

    // With nothing held, a tear-down (this test's own, then the fixture's) returns without failing.
    EXPECT_NO_THROW(framework::postGLResourcesTearDown().get());
    // A tear-down with nothing held issues no GL call at all.
    EXPECT_EQ(glCalls.take(), std::vector<std::string>{});
}

TEST_F(SharedGLResources, ASecondSetUpAfterTearDownMakesEverythingAgainInANewContext)
{
    const std::weak_ptr<opengl::OpenGLContext> first = onWorker([] { return *opengl::sharedGLContext().resource(); });
    // Neither future is waited on; counts() still runs after both jobs, since the worker runs jobs
    // in posting order.
    framework::postGLResourcesTearDown();
    framework::postGLResourcesSetUp();
    EXPECT_EQ(counts(), (Counts{1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(first.expired());

    const std::vector<std::string> lines = glCalls.take();
    // The log spans both rounds, so it holds two framebuffers and twice three programs.
    EXPECT_EQ(linesStartingWith(lines, "D|glGenFramebuffers(1)").size(), 2u);
    EXPECT_EQ(linesStartingWith(lines, "D|glCreateProgram()").size(), 6u);
    const bool managerEmpty =
        onWorker([] { return (*framework::renderContextManager().resource())->cache.size() == 0; });
    EXPECT_TRUE(managerEmpty);
}

TEST_F(SharedGLResources, TheContextCanOnlyBeUsedOnTheWorker)
{
    std::shared_ptr<opengl::OpenGLContext> context = onWorker([] { return *opengl::sharedGLContext().resource(); });
    bool ran = false;
    // Called from the test thread, the context refuses with this message and never runs the body.
    EXPECT_EQ(
        testsupport::failureText([&] { context->with([&](const opengl::OpenGLContextRequired&) { ran = true; }); }),
        "Can't use OpenGL context on another thread.");
    EXPECT_FALSE(ran);
    // Drops the test's own reference before the fixture's tear-down.
    context.reset();
}

// GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, which real GL gives no 100 x 100 framebuffer.
opengl::glabi::GLenum incompleteAttachment(opengl::glabi::GLenum)
{
    return 0x8CD6;
}

// The set-up job reloads every entry point before it makes the framebuffer, so the faked status goes
// into the table when the job generates the framebuffer's name, seen in the GL call log.
class FakeStatusOnFramebufferCreation : public logging::Writer {
public:
    void write(logging::Severity, std::string_view message, std::string_view, const std::exception_ptr&) override
    {
        // Only the first matching record installs the fake; the filled optional keeps later
        // records from replacing it.
        if (message == "glGenFramebuffers(1)" && !fake) {
            fake.emplace(opengl::glFunctions().glCheckFramebufferStatus, incompleteAttachment);
        }
    }
    // Holds the replacement while it is set; reset puts the real entry point back.
    std::optional<gltest::EntryReplacement<decltype(opengl::glFunctions().glCheckFramebufferStatus)>> fake;
};

TEST(SharedGLResourcesFailure, AnIncompleteFramebufferEndsTheSetUpAndTearDownStillPairsEveryUse)
{
    const auto faking = std::make_shared<FakeStatusOnFramebufferCreation>();
    logging::setWriters({faking});
    // Debug is needed so the glGenFramebuffers record reaches the writer at all.
    logging::setMinimumSeverity(logging::Severity::Debug);
    testing::internal::CaptureStderr();
    // The waiter sees only the fixed failure text, while the worker prints the job's own exception
    // on standard error.
    const std::string failure = testsupport::failureText([] { framework::postGLResourcesSetUp().get(); });
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(faking->fake);
    // Restored before any further GL work, so the later rounds run with the real status call.
    faking->fake.reset();
    logging::setMinimumSeverity(logging::Severity::Info);
    logging::setWriters({logging::defaultWriter()});

    EXPECT_EQ(failure, "Job has thrown an exception");
    EXPECT_NE(printed.find("utils::IllegalStateException: Framebuffer incomplete attachment!"), std::string::npos)
        << printed;
    // The context stays held but nothing from the framebuffer on, giving counts 1, 0, 0, 0, 0, 0.
    EXPECT_EQ(counts(), (Counts{1, 0, 0, 0, 0, 0}));
    const bool nothingButTheContext = onWorker([] {
        return opengl::sharedGLContext().resource() && !opengl::sharedFramebuffer().resource() &&
            !framework::wireframeProgram().resource() && !framework::renderContextManager().resource();
    });
    EXPECT_TRUE(nothingButTheContext);

    // Tear-down releases the one held context and returns without failing.
    EXPECT_NO_THROW(framework::postGLResourcesTearDown().get());
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 0, 0, 0}));

    // A clean round afterwards shows the failed set-up left no holder counted.
    framework::postGLResourcesSetUp();
    EXPECT_EQ(counts(), (Counts{1, 1, 1, 1, 1, 1}));
    framework::postGLResourcesTearDown();
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 0, 0, 0}));
}

} // namespace
