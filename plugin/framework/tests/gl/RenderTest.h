// Test support for the shared GL resources: running code on the process's one rendering worker, the
// set-up and tear-down around a test, and reading GL state independently of the checked calls.
#pragma once

#include "appkit/CGL.h"
#include "framework/render/FillPrograms.h"
#include "framework/render/GLResourcesJobs.h"
#include "framework/render/RenderContextManager.h"
#include "framework/render/RenderingWorker.h"
#include "framework/render/SharedGLResources.h"
#include "framework/render/WireframeProgram.h"
#include "gl_testing/GLCallLog.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace rendertest {

// Runs `body` on the rendering worker and returns its result. Jobs run first in, first out, so the
// jobs posted before have run too.
template <class Body>
auto onWorker(Body body)
{
    return framework::renderingWorker().post(std::move(body)).get();
}

// Waits until every job posted so far has run.
inline void waitForWorker()
{
    onWorker([] {});
}

// Runs `body` on the worker inside the shared context, which must be held.
template <class Body>
auto inSharedContext(Body body)
{
    return onWorker([body = std::move(body)]() mutable {
        const auto& held = opengl::sharedGLContext().resource();
        if (!held) {
            throw utils::IllegalStateException("No shared context is held.");
        }
        using Result = std::invoke_result_t<Body&>;
        if constexpr (std::is_void_v<Result>) {
            (*held)->with([&](const opengl::OpenGLContextRequired&) { body(); });
        } else {
            std::optional<Result> result;
            (*held)->with([&](const opengl::OpenGLContextRequired&) { result.emplace(body()); });
            return std::move(*result);
        }
    });
}

// The use counts of the six holders, in set-up order: context, framebuffer, wireframe, triangles,
// ignored faces, manager.
struct Counts {
    std::int32_t context, framebuffer, wireframe, triangles, ignoredFaces, manager;
    friend bool operator==(const Counts&, const Counts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Counts& c)
    {
        return out << "{" << c.context << ", " << c.framebuffer << ", " << c.wireframe << ", " << c.triangles << ", "
                   << c.ignoredFaces << ", " << c.manager << "}";
    }
};

// Read on the worker, after every job posted before.
inline Counts counts()
{
    return onWorker([] {
        return Counts{opengl::sharedGLContext().count(),        opengl::sharedFramebuffer().count(),
                      framework::wireframeProgram().count(),    framework::trianglesProgram().count(),
                      framework::ignoredFacesProgram().count(), framework::renderContextManager().count()};
    });
}

// The lines that start with `prefix`, in order.
inline std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

// A GL entry point straight from the platform, past the checked calls and their table, to read GL
// state independently of the code under test. Call it with the shared context current.
template <class Signature>
Signature* rawGL(const char* name)
{
    return reinterpret_cast<Signature*>(appkit::openGLEntryPoint(name));
}

// One glGetIntegerv.
inline std::int32_t glInteger(std::uint32_t name)
{
    std::int32_t value = -1;
    rawGL<void(std::uint32_t, std::int32_t*)>("glGetIntegerv")(name, &value);
    return value;
}

// A test with the shared resources set up around it; it ends with everything released.
class SharedResourcesTest : public ::testing::Test {
protected:
    // The GL calls from the set-up on.
    gltest::GLCallLog glCalls;

    void SetUp() override
    {
        framework::postGLResourcesSetUp();
        ASSERT_EQ(counts(), (Counts{1, 1, 1, 1, 1, 1}));
    }
    void TearDown() override
    {
        framework::postGLResourcesTearDown();
        EXPECT_EQ(counts(), (Counts{0, 0, 0, 0, 0, 0}));
    }
};

} // namespace rendertest
