// The plug-in's context: bound to its thread, current for one block, the previous context restored
// after it; observed through the platform's current context and the warnings of "io.corvane.openGL".
#include "opengl/OpenGLContext.h"

#include "appkit/NSOpenGL.h"
#include "hostsim/NewRun.h"
#include "opengl/GL.h"
#include "opengl/GLEntryPoints.h"
#include "pluginlog_testing/RecordedLog.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using opengl::OpenGLContext;
using opengl::OpenGLContextRequired;

// The line that each outermost call writes when nothing was current before it, because restore
// finds the plug-in's CGL context still current and resets it.
const std::string resetWarning = "W|CGL is different after resetting NSOpenGLContext.";

// A context of the platform stand-in that is not the plug-in's.
std::shared_ptr<appkit::NSOpenGLContext> otherContext()
{
    // The shortest usable list: the profile pair and then the zero that ends it.
    const appkit::NSOpenGLPixelFormatAttribute attributes[] = {appkit::NSOpenGLPFAOpenGLProfile,
                                                               appkit::NSOpenGLProfileVersion4_1Core, 0};
    const auto format = appkit::NSOpenGLPixelFormat::initWithAttributes(attributes);
    return format ? appkit::NSOpenGLContext::initWithFormat(*format, nullptr) : nullptr;
}

class OpenGLContextTest : public ::testing::Test {
protected:
    // Leaves nothing current, so each test starts from the same state even after one has failed.
    void TearDown() override { appkit::CGLSetCurrentContext(nullptr); }

    // Made once, on the test's thread.
    static const OpenGLContext& context()
    {
        // Static, so all tests share one context built on the test thread, which is the only
        // thread where with accepts it.
        static const OpenGLContext made;
        return made;
    }

    // The context's log lines: "W|<warning>".
    pluginlog_testing::RecordedLog log{"io.corvane.openGL", logging::Severity::Debug};
};

TEST_F(OpenGLContextTest, RunsTheBlockWithItselfCurrentAndLeavesNothingCurrentWithAWarningEachTime)
{
    // Two rounds show that the warning is written on every call, not only the first.
    for (int call = 0; call < 2; ++call) {
        bool ran = false;
        context().with([&](const OpenGLContextRequired&) {
            ran = true;
            EXPECT_EQ(appkit::CGLGetCurrentContext(), context().cglContext());
            const auto current = appkit::NSOpenGLContext::currentContext();
            ASSERT_TRUE(current);
            EXPECT_EQ(current->cglContextObj(), context().cglContext());
        });
        EXPECT_TRUE(ran);
        EXPECT_EQ(appkit::CGLGetCurrentContext(), nullptr);
        EXPECT_EQ(appkit::NSOpenGLContext::currentContext(), nullptr);
        EXPECT_EQ(log.take(), std::vector<std::string>{resetWarning});
    }
}

TEST_F(OpenGLContextTest, ANestedWithKeepsTheOuterContextCurrentAndWritesNothing)
{
    // The inner call saves this same context as the previous one, so its restore finds the CGL
    // context already matching and writes nothing.
    context().with([&](const OpenGLContextRequired&) {
        context().with(
            [&](const OpenGLContextRequired&) { EXPECT_EQ(appkit::CGLGetCurrentContext(), context().cglContext()); });
        EXPECT_EQ(appkit::CGLGetCurrentContext(), context().cglContext());
        EXPECT_TRUE(log.take().empty());
    });
    // Only the outer call, which started with nothing current, writes the reset warning.
    EXPECT_EQ(log.take(), std::vector<std::string>{resetWarning});
}

TEST_F(OpenGLContextTest, AnotherContextThatWasCurrentIsCurrentAgainWithoutAWarning)
{
    const auto other = otherContext();
    ASSERT_TRUE(other);
    other->makeCurrentContext();
    // The other context is put back through its NS object, so the CGL check finds it already
    // current and stays silent.
    context().with(
        [&](const OpenGLContextRequired&) { EXPECT_EQ(appkit::CGLGetCurrentContext(), context().cglContext()); });
    EXPECT_EQ(appkit::NSOpenGLContext::currentContext(), other);
    EXPECT_EQ(appkit::CGLGetCurrentContext(), other->cglContextObj());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(OpenGLContextTest, AFailingBlockFindsThePreviousContextRestoredWhenItsFailureArrives)
{
    struct BlockFailure {
        int id;
    };
    const auto other = otherContext();
    ASSERT_TRUE(other);
    // Covers both restore paths: an NS context to make current again, and none at all.
    for (const bool otherWasCurrent : {true, false}) {
        if (otherWasCurrent) {
            other->makeCurrentContext();
        }
        try {
            context().with([&](const OpenGLContextRequired&) { throw BlockFailure{otherWasCurrent ? 1 : 2}; });
            ADD_FAILURE() << "the failure did not arrive";
        } catch (const BlockFailure& failure) {
            EXPECT_EQ(failure.id, otherWasCurrent ? 1 : 2);
            // The context must already be restored when the failure reaches the catch, not only at
            // some later point.
            EXPECT_EQ(appkit::CGLGetCurrentContext(), otherWasCurrent ? other->cglContextObj() : nullptr);
            EXPECT_EQ(appkit::NSOpenGLContext::currentContext(), otherWasCurrent ? other : nullptr);
        }
        // Resets between rounds so the second round starts with nothing current.
        appkit::CGLSetCurrentContext(nullptr);
    }
}

TEST_F(OpenGLContextTest, AContextMadeOnAWorkerRendersThereAndRefusesEveryOtherThread)
{
    std::unique_ptr<OpenGLContext> workers;
    opengl::ProgramID program;
    std::thread worker([&] {
        // Made on the worker thread, so that thread becomes the only one allowed to use it.
        workers = std::make_unique<OpenGLContext>();
        workers->with([&](const OpenGLContextRequired&) {
            opengl::loadGL();
            // The no-op entry points of "nothing current" would answer 0.
            program = opengl::gl.CreateProgram();
            opengl::gl.DeleteProgram(program);
        });
    });
    worker.join();
    // A nonzero id shows that a real context was current on the worker.
    EXPECT_NE(program.id, 0u);
    // Drops the reset warning written by the worker's call.
    log.take();

    const auto other = otherContext();
    ASSERT_TRUE(other);
    // Something is current first, so the test can show that the refusal changed nothing.
    other->makeCurrentContext();
    bool ran = false;
    try {
        workers->with([&](const OpenGLContextRequired&) { ran = true; });
        ADD_FAILURE() << "the context was used on another thread";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Can't use OpenGL context on another thread.");
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(appkit::NSOpenGLContext::currentContext(), other);
    EXPECT_EQ(appkit::CGLGetCurrentContext(), other->cglContextObj());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(OpenGLContextTest, BlocksReceiveTheOneTokenThatNothingElseCanMake)
{
    // No default, copy or move construction leaves with as the only source of the token.
    static_assert(!std::is_default_constructible_v<OpenGLContextRequired>);
    static_assert(!std::is_copy_constructible_v<OpenGLContextRequired>);
    static_assert(!std::is_move_constructible_v<OpenGLContextRequired>);
    std::vector<const OpenGLContextRequired*> tokens;
    for (int call = 0; call < 2; ++call) {
        context().with([&](const OpenGLContextRequired& token) { tokens.push_back(&token); });
    }
    ASSERT_EQ(tokens.size(), 2u);
    // Both calls handed out the same address.
    EXPECT_EQ(tokens[0], tokens[1]);
}

// Runs one child test in a new process with `environment` added; its exit status. One test per run,
// so the child's output holds no skipped tests.
int runChild(const std::string& test, const std::string& childCase, std::map<std::string, std::string> environment)
{
    // The child reads this variable to decide whether it runs or skips.
    environment["CORVANE_GL_CHILD"] = childCase;
    return hostsim::runSelfInNewProcess({"--gtest_filter=OpenGLContextWithoutGLChild." + test}, environment);
}

// Without usable GL the constructor fails with the platform step that failed, in a process of its own:
// the platform's display is set up once per process.
TEST(OpenGLContextWithoutGL, FailsWithThePlatformStepThatFailed)
{
    // Pointing the EGL vendor list at a missing file leaves the child without a platform display.
    EXPECT_EQ(runChild("NoDisplayGivesNoPixelFormatAndGLCallsDoNothing", "no-vendor",
                       {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/corvane-egl-vendor.json"}}),
              0);
    // Capping the version at 3.3 leaves a display but no way to make a 4.1 core context.
    EXPECT_EQ(runChild("NoOpenGL41GivesNoContext", "gl-3.3", {{"MESA_GL_VERSION_OVERRIDE", "3.3"}}), 0);
}

std::string childCase()
{
    const char* value = std::getenv("CORVANE_GL_CHILD");
    // Unset in an ordinary run, so the child tests skip there.
    return value ? value : "";
}

std::string constructionFailure()
{
    try {
        // When construction succeeds, the context is destroyed at the end of the try, and "no
        // failure" is returned.
        OpenGLContext context;
    } catch (const utils::IllegalStateException& e) {
        return e.what();
    }
    return "no failure";
}

// Runs only in the child processes of the test above.
TEST(OpenGLContextWithoutGLChild, NoDisplayGivesNoPixelFormatAndGLCallsDoNothing)
{
    if (childCase() != "no-vendor") {
        GTEST_SKIP() << "runs in a child process of OpenGLContextWithoutGL";
    }
    EXPECT_EQ(constructionFailure(), "Can't create OpenGL pixel format: eglGetPlatformDisplay: EGL_BAD_PARAMETER");
    // With nothing current, the loaded entry points are the no-op ones, so CreateProgram answers
    // 0.
    opengl::loadGL();
    EXPECT_EQ(opengl::gl.CreateProgram(), opengl::ProgramID{0});
}

TEST(OpenGLContextWithoutGLChild, NoOpenGL41GivesNoContext)
{
    if (childCase() != "gl-3.3") {
        GTEST_SKIP() << "runs in a child process of OpenGLContextWithoutGL";
    }
    EXPECT_EQ(constructionFailure(), "Can't create OpenGL context: eglCreateContext: EGL_BAD_MATCH");
}

} // namespace
