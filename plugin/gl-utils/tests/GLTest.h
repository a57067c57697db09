// Test support: a real context for the checked calls and the GL logger's lines. Swapping an entry of
// the entry-point table, the GL call log and pixel comparisons come from the shared GL test support.
#pragma once

#include "gl_testing/EntryReplacement.h"
#include "gl_testing/GLCallLog.h"
#include "gl_testing/PixelComparison.h"
#include "opengl/Framebuffer.h"
#include "opengl/GL.h"
#include "opengl/GLEntryPoints.h"
#include "opengl/OpenGLContext.h"
#include "pluginlog_testing/RecordedLog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace gltest {

class GLTest : public ::testing::Test {
protected:
    // Records the lines of the logger with `tag`, by default the GL calls' logger.
    explicit GLTest(std::string tag = glCallsTag) : log(std::move(tag), logging::Severity::Debug) {}

    // Runs `body` with the test context current and the entry points freshly loaded; the lines
    // written so far are dropped.
    template <class Body>
    void inContext(Body&& body)
    {
        context().with([&](const opengl::OpenGLContextRequired&) {
            opengl::loadGL();
            log.take();
            body();
        });
    }

    // The recorded logger's lines since the last call: "D|<debug line>", "E|<error line>".
    std::vector<std::string> takeLines() { return log.take(); }

    pluginlog_testing::RecordedLog log;

private:
    static const opengl::OpenGLContext& context()
    {
        static const opengl::OpenGLContext made;
        return made;
    }
};

// A linked program drawing 2-D positions through two matrices (position = transforms[1] *
// transforms[0] * p) in one uniform colour. Made with the checked calls; fails the test when it does
// not compile or link.
opengl::ProgramID colourProgram();

// Binds the framebuffer as the overlay does: read target with the colour attachment, draw target with
// colour and depth, read and draw buffer the colour attachment, then checks the read target and the
// draw target.
void attachToBothTargets(const opengl::Framebuffer& framebuffer);
// Binds no framebuffer to either target and deletes the three names.
void releaseFramebuffer(const opengl::Framebuffer& framebuffer);

// "0x" and lowercase hexadecimal, written independently of the layer.
std::string hexAddress(const void* pointer);

} // namespace gltest
