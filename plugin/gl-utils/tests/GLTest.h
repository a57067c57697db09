// Test support: a real context for the checked calls, the GL logger's lines, and swapping one entry of
// the entry-point table for the length of a scope.
#pragma once

#include "log/Facade.h"
#include "opengl/GL.h"
#include "opengl/GLEntryPoints.h"
#include "opengl/OpenGLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace gltest {

// The GL logger's lines as "D|<message>" (debug) and "E|<message>" (error).
class GLLines : public logging::Writer {
public:
    void write(logging::Severity severity, std::string_view message, std::string_view tag,
               const std::exception_ptr&) override
    {
        if (tag != "io.corvane.opengl.GL.Companion") {
            return;
        }
        const char* level = severity == logging::Severity::Debug ? "D|"
            : severity == logging::Severity::Error               ? "E|"
                                                                 : "?|";
        std::lock_guard lock(mutex_);
        lines_.push_back(level + std::string(message));
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class GLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logging::setWriters({lines});
        logging::setMinimumSeverity(logging::Severity::Debug);
    }
    void TearDown() override
    {
        logging::setMinimumSeverity(logging::Severity::Info);
        logging::setWriters({logging::defaultWriter()});
    }

    // Runs `body` with the test context current and the entry points freshly loaded; the lines
    // written so far are dropped.
    template <class Body>
    void inContext(Body&& body)
    {
        context().with([&](const opengl::OpenGLContextRequired&) {
            opengl::loadGL();
            lines->take();
            body();
        });
    }

    std::vector<std::string> takeLines() { return lines->take(); }

    std::shared_ptr<GLLines> lines = std::make_shared<GLLines>();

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

    typename Entry::Pointer saved() const { return saved_; }

private:
    Entry& entry_;
    typename Entry::Pointer saved_;
};

// A linked program drawing 2-D positions through two matrices (position = transforms[1] *
// transforms[0] * p) in one uniform colour. Made with the checked calls; fails the test when it does
// not compile or link.
opengl::ProgramID colourProgram();

} // namespace gltest
