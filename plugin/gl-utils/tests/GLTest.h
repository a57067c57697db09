// Test support: a real context for the checked calls, the GL logger's lines, and swapping one entry of
// the entry-point table for the length of a scope.
#pragma once

#include "math/Vec.h"
#include "opengl/Framebuffer.h"
#include "opengl/GL.h"
#include "opengl/GLEntryPoints.h"
#include "opengl/OpenGLContext.h"
#include "pluginlog_testing/RecordedLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gltest {

class GLTest : public ::testing::Test {
protected:
    // Records the lines of the logger with `tag`, by default the GL calls' logger.
    explicit GLTest(std::string tag = "io.corvane.opengl.GL.Companion") : log(std::move(tag), logging::Severity::Debug)
    {}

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

// Puts `replacement` into one entry of the table and the previous address back at the end of the scope.
template <class Entry>
class EntryReplacement {
public:
    EntryReplacement(Entry& entry, typename Entry::Pointer replacement) : entry_(entry), saved_(entry.pointer)
    {
        entry_.pointer = replacement;
    }
    ~EntryReplacement() { entry_.pointer = saved_; }
    EntryReplacement(const EntryReplacement&) = delete;
    EntryReplacement& operator=(const EntryReplacement&) = delete;

private:
    Entry& entry_;
    typename Entry::Pointer saved_;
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

using BGRA = std::array<std::uint8_t, 4>;

struct TriangleComparison {
    int mismatches = 0;
    int inside = 0;
    int outside = 0;
    std::string firstMismatch; // "pixel <column>, <row>" or empty
};

// Compares a BGRA read-back (row 0 at the bottom) with a triangle whose corners are given in clip
// coordinates, filled with `inside` over `outside`. Pixels within one pixel of an edge are left out:
// coverage there is GL's rasterisation rule.
TriangleComparison compareWithTriangle(const std::vector<std::uint8_t>& pixels, int width, int height,
                                       const std::array<math::Vec4F, 3>& clipCorners, BGRA inside, BGRA outside);

} // namespace gltest
