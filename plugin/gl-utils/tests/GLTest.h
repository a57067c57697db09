// Test support: a real context for the checked calls, the GL logger's lines, and swapping one entry of
// the entry-point table for the length of a scope.
#pragma once

#include "opengl/GL.h"
#include "opengl/GLEntryPoints.h"
#include "opengl/OpenGLContext.h"
#include "pluginlog_testing/RecordedLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gltest {

class GLTest : public ::testing::Test {
protected:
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

    // The GL logger's lines since the last call: "D|<debug line>", "E|<error line>".
    std::vector<std::string> takeLines() { return log.take(); }

    pluginlog_testing::RecordedLog log{"io.corvane.opengl.GL.Companion", logging::Severity::Debug};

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

} // namespace gltest
