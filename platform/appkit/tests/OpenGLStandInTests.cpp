// The OpenGL stand-in: attribute lists read as AppKit reads them, contexts on any thread, and the
// thread's current context seen through AppKit and CGL.
#include "appkit/CGL.h"
#include "appkit/NSOpenGL.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace appkit;

// Closest policy, no recovery, alpha 8, colour 24, stencil 0, depth 24, 4.1 core.
const std::vector<NSOpenGLPixelFormatAttribute> pluginAttributes = {74, 72, 11, 8, 8, 24, 13, 0, 12, 24, 99, 0x4100, 0};

std::shared_ptr<NSOpenGLContext> makeContext()
{
    std::string error;
    auto format = NSOpenGLPixelFormat::initWithAttributes(pluginAttributes.data(), &error);
    if (!format) {
        throw std::runtime_error(error);
    }
    auto context = NSOpenGLContext::initWithFormat(*format, nullptr, &error);
    if (!context) {
        throw std::runtime_error(error);
    }
    return context;
}

// Leaves the calling thread with nothing current, whatever a test did.
struct CurrentContext : ::testing::Test {
    void TearDown() override { CGLSetCurrentContext(nullptr); }
};

TEST(NSOpenGLPixelFormat, ReadsEveryPairOfTheListIncludingAZeroArgument)
{
    const auto format = NSOpenGLPixelFormat::initWithAttributes(pluginAttributes.data());
    ASSERT_TRUE(format);
    // Depth and profile come after the pair (13, 0): the zero argument did not end the list.
    EXPECT_EQ(format->value(NSOpenGLPFAStencilSize), 0);
    EXPECT_EQ(format->value(NSOpenGLPFADepthSize), 24);
    EXPECT_EQ(format->value(NSOpenGLPFAOpenGLProfile), 0x4100);
    EXPECT_EQ(format->value(NSOpenGLPFAColorSize), 24);
    EXPECT_EQ(format->value(NSOpenGLPFAAlphaSize), 8);
    EXPECT_EQ(format->value(NSOpenGLPFAClosestPolicy), 1);
    EXPECT_EQ(format->value(NSOpenGLPFANoRecovery), 1);
}

TEST(NSOpenGLPixelFormat, GivesNoneForWhatThisMachineCannotProvide)
{
    struct Case {
        std::vector<NSOpenGLPixelFormatAttribute> attributes;
        std::string error;
    };
    const Case cases[] = {
        {{5, 99, 0x4100, 0}, "NSOpenGLPixelFormat: unsupported attribute 5"},
        // An attribute that needs an argument swallows the next value, so 72 here is depth 72 and
        // 73 is read as an attribute.
        {{99, 0x4100, 12, 72, 73, 0}, "NSOpenGLPixelFormat: unsupported attribute 73"},
        {{74, 99, 0x3200, 0}, "NSOpenGLPixelFormat: profile 0x3200 is not available"},
        {{74, 12, 24, 0}, "NSOpenGLPixelFormat: the legacy profile is not available"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(NSOpenGLPixelFormat::initWithAttributes(c.attributes.data(), &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(NSOpenGLContext, IsMadeOnAThreadThatNeverBoundTheOpenGLAPI)
{
    // EGL's API binding is per thread: a fresh thread starts bound to OpenGL ES.
    auto made = std::async(std::launch::async, [] { return makeContext() != nullptr; });
    EXPECT_TRUE(made.get());
}

TEST_F(CurrentContext, IsTheOneMadeCurrentThroughAppKitWhileEGLStillHasIt)
{
    const auto first = makeContext();
    const auto second = makeContext();
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);

    first->makeCurrentContext();
    EXPECT_EQ(NSOpenGLContext::currentContext(), first);
    EXPECT_EQ(CGLGetCurrentContext(), first->cglContextObj());
    // Another thread has a current context of its own.
    EXPECT_EQ(std::async(std::launch::async, [] { return NSOpenGLContext::currentContext(); }).get(), nullptr);

    // Switched behind AppKit's back: AppKit knows of no current context.
    CGLSetCurrentContext(second->cglContextObj());
    EXPECT_EQ(CGLGetCurrentContext(), second->cglContextObj());
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);

    second->makeCurrentContext();
    EXPECT_EQ(NSOpenGLContext::currentContext(), second);
    CGLSetCurrentContext(nullptr);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);
}

TEST_F(CurrentContext, MakingCurrentAContextHeldByAnotherThreadRaises)
{
    const auto context = makeContext();
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        context->makeCurrentContext();
        held.set_value();
        release.get_future().wait();
        CGLSetCurrentContext(nullptr);
    });
    held.get_future().wait();
    try {
        context->makeCurrentContext();
        ADD_FAILURE() << "a context current on another thread was made current";
    } catch (const OpenGLPlatformError& e) {
        EXPECT_STREQ(e.what(), "eglMakeCurrent: EGL_BAD_ACCESS");
    }
    EXPECT_EQ(NSOpenGLContext::currentContext(), nullptr);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    release.set_value();
    holder.join();
}

TEST_F(CurrentContext, TheLastHolderLettingGoDestroysTheContext)
{
    auto context = makeContext();
    const CGLContextObj object = context->cglContextObj();
    auto another = context;
    context.reset();
    EXPECT_NO_THROW(CGLSetCurrentContext(object));
    CGLSetCurrentContext(nullptr);
    another.reset();
    try {
        CGLSetCurrentContext(object);
        ADD_FAILURE() << "a destroyed context was made current";
    } catch (const OpenGLPlatformError& e) {
        EXPECT_STREQ(e.what(), "eglMakeCurrent: EGL_BAD_CONTEXT");
    }
}

} // namespace
