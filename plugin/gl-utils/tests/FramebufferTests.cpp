// The off-screen framebuffer on real GL: its names, storage that follows the requested size, its
// completeness once attached as the overlay attaches it, and the completeness failures.
#include "GLTest.h"

#include "opengl/GLErrors.h"

#include <optional>

namespace {

using namespace opengl;
using gltest::EntryReplacement;
using gltest::GLTest;

// Has no members of its own. inContext and takeLines come from GLTest.
class FramebufferOnGL : public GLTest {};

// The five debug lines a resize writes: colour storage as RGBA32F and depth storage as
// DEPTH_COMPONENT24, both at the same size, then the renderbuffer binding is cleared. For (0, 7)
// the size text is "0, 7".
std::vector<std::string> storageLines(const Framebuffer& framebuffer, int width, int height)
{
    const std::string size = std::to_string(width) + ", " + std::to_string(height);
    return {"D|glBindRenderbuffer(" + framebuffer.colorRenderbuffer().toString() + ")",
            "D|glRenderbufferStorage(GL_RGBA32F, " + size + ")",
            "D|glBindRenderbuffer(" + framebuffer.depthRenderbuffer().toString() + ")",
            "D|glRenderbufferStorage(GL_DEPTH_COMPONENT24, " + size + ")", "D|glBindRenderbuffer(null)"};
}

TEST_F(FramebufferOnGL, IsMadeOfThreeNewNamesWithNoStorage)
{
    inContext([&] {
        const Framebuffer framebuffer;
        // One framebuffer name and two renderbuffer names are made in one call each. The width and
        // height of -1 show that no storage exists yet.
        EXPECT_EQ(takeLines(), (std::vector<std::string>{"D|glGenFramebuffers(1)", "D|glGenRenderbuffers(2)"}));
        EXPECT_EQ(framebuffer.width(), -1);
        EXPECT_EQ(framebuffer.height(), -1);
        EXPECT_NE(framebuffer.colorRenderbuffer(), framebuffer.depthRenderbuffer());
        gltest::releaseFramebuffer(framebuffer);
    });
}

TEST_F(FramebufferOnGL, SetSizeAllocatesOnlyForANewSizeAndUnbindsTheRenderbuffer)
{
    inContext([&] {
        Framebuffer framebuffer;
        takeLines();
        // (0, 0) differs from the initial (-1, -1), so storage is allocated. The repeat at the
        // same size writes nothing. Changing only the height allocates both renderbuffers again.
        framebuffer.setSize(0, 0);
        EXPECT_EQ(takeLines(), storageLines(framebuffer, 0, 0));
        framebuffer.setSize(0, 0);
        EXPECT_EQ(takeLines(), std::vector<std::string>{});

        framebuffer.setSize(0, 7);
        EXPECT_EQ(takeLines(), storageLines(framebuffer, 0, 7));
        EXPECT_EQ(framebuffer.width(), 0);
        EXPECT_EQ(framebuffer.height(), 7);
        gltest::releaseFramebuffer(framebuffer);
    });
}

TEST_F(FramebufferOnGL, AttachedAsTheOverlayDoesItIsCompleteWith24DepthBitsAtEverySize)
{
    inContext([&] {
        Framebuffer framebuffer;
        framebuffer.setSize(100, 100);
        gltest::attachToBothTargets(framebuffer);
        // The depth attachment reports 24 bits, matching the DEPTH_COMPONENT24 storage.
        EXPECT_EQ(gl.GetFramebufferAttachmentParameteriv(FramebufferTarget::GL_DRAW_FRAMEBUFFER,
                                                         Attachment::GL_DEPTH_ATTACHMENT, AttachmentPName::DepthSize),
                  24);
        // New storage keeps the renderbuffers attached.
        framebuffer.setSize(31, 17);
        // Returns normally for a complete framebuffer and throws otherwise, as the next test
        // shows.
        Framebuffer::checkFramebufferStatus(FramebufferTarget::GL_READ_FRAMEBUFFER);
        Framebuffer::checkFramebufferStatus(FramebufferTarget::GL_DRAW_FRAMEBUFFER);
        gltest::releaseFramebuffer(framebuffer);
    });
}

// The replacement entry is a plain function with no captures. The status it returns therefore
// travels through this global.
glabi::GLenum fakedStatus = 0;
glabi::GLenum fakeCheckFramebufferStatus(glabi::GLenum)
{
    return fakedStatus;
}

TEST_F(FramebufferOnGL, IncompleteFramebuffersFailWithTheirOwnMessageAsIllegalState)
{
    inContext([&] {
        Framebuffer framebuffer;
        gl.BindFramebuffer(FramebufferTarget::GL_FRAMEBUFFER, framebuffer.framebuffer());
        struct Row {
            std::string message;
            // Real GL answers rows without a faked status.
            std::optional<glabi::GLenum> fakedStatus;
            bool attachColourWithoutStorage = false;
        };
        // The first two rows are answered by real GL: with nothing attached, and with a colour
        // attachment that has zero-size storage. Each of the others fakes one status code.
        const Row rows[] = {
            {"Framebuffer incomplete, missing attachment!", std::nullopt},
            {"Framebuffer incomplete attachment!", std::nullopt, true},
            {"Framebuffer incomplete, missing draw buffer!", 0x8CDB},
            {"Framebuffer incomplete, missing read buffer!", 0x8CDC},
            {"Unsupported framebuffer format!", 0x8CDD},
        };
        // Rows run in order and share the framebuffer. The colour attachment made for the second
        // row stays in place, but every later row fakes its status anyway.
        for (const Row& row : rows) {
            if (row.attachColourWithoutStorage) {
                framebuffer.setSize(0, 0);
                gl.FramebufferRenderbuffer(FramebufferTarget::GL_FRAMEBUFFER, Attachment::GL_COLOR_ATTACHMENT0,
                                           framebuffer.colorRenderbuffer());
            }
            // Lives for a single iteration and is engaged only for rows that fake a status.
            std::optional<EntryReplacement<decltype(glFunctions().glCheckFramebufferStatus)>> replacement;
            if (row.fakedStatus) {
                fakedStatus = *row.fakedStatus;
                replacement.emplace(glFunctions().glCheckFramebufferStatus, fakeCheckFramebufferStatus);
            }
            try {
                Framebuffer::checkFramebufferStatus(FramebufferTarget::GL_FRAMEBUFFER);
                ADD_FAILURE() << row.message << ": accepted";
            } catch (const utils::IllegalStateException& e) {
                EXPECT_EQ(e.what(), row.message);
                // These failures are IllegalStateException but not OpenGLException. This keeps
                // them apart from GL errors.
                EXPECT_EQ(dynamic_cast<const OpenGLException*>(&e), nullptr);
            }
        }
        gltest::releaseFramebuffer(framebuffer);
    });
}

// Holds the real entry, so the replacement can call through it with a count of -1.
decltype(glFunctions().glGenRenderbuffers)::Pointer realGenRenderbuffers = nullptr;
// GL refuses a negative count with GL_INVALID_VALUE and makes no name.
void refusedGenRenderbuffers(glabi::GLsizei, glabi::GLuint* names)
{
    // The requested count is ignored and -1 is sent instead, so GL refuses the call with
    // GL_INVALID_VALUE.
    realGenRenderbuffers(-1, names);
}

TEST_F(FramebufferOnGL, WhenItsRenderbufferNamesCantBeMadeItsFramebufferNameIsDeleted)
{
    inContext([&] {
        realGenRenderbuffers = glFunctions().glGenRenderbuffers.pointer;
        const EntryReplacement refuse(glFunctions().glGenRenderbuffers, refusedGenRenderbuffers);
        // Construction fails on the renderbuffer names after the framebuffer name already exists.
        // The third log line shows that name being deleted.
        EXPECT_THROW(Framebuffer(), OpenGLException);
        const std::vector<std::string> lines = takeLines();
        ASSERT_EQ(lines.size(), 3u);
        // rfind(prefix, 0) == 0 tests whether the line starts with the prefix. The error text and
        // the name's id at the end of the line vary.
        ASSERT_EQ(lines[0].rfind("D|glGenFramebuffers(1)", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1].rfind("E|glGenRenderbuffers(2) throws", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2].rfind("D|glDeleteFramebuffers([FramebufferID(id=", 0), 0u) << lines[2];
    });
}

TEST_F(FramebufferOnGL, AFailedResizeIsNotRecordedSoTheSameSizeIsTriedAgain)
{
    inContext([&] {
        Framebuffer framebuffer;
        framebuffer.setSize(8, 4);
        const std::string message = "An OpenGL error occurred: glRenderbufferStorage returned GL_INVALID_VALUE. A "
                                    "value parameter is not a legal value for that function.";
        for (int attempt = 0; attempt < 2; ++attempt) {
            takeLines();
            try {
                framebuffer.setSize(20000, 4); // beyond the renderbuffer size limit
                ADD_FAILURE() << "attempt " << attempt << " was accepted";
            } catch (const OpenGLException& e) {
                EXPECT_EQ(e.what(), message);
            }
            const std::vector<std::string> lines = takeLines();
            // Two lines are written: the bind of the colour renderbuffer, then its failed storage
            // call. The depth renderbuffer is never reached.
            ASSERT_EQ(lines.size(), 2u) << "attempt " << attempt;
            EXPECT_EQ(lines[1],
                      "E|glRenderbufferStorage(GL_RGBA32F, 20000, 4) throws opengl::OpenGLException: " + message);
            // After a failed resize, the size reads -1 rather than the earlier 8 × 4.
            EXPECT_EQ(framebuffer.width(), -1);
            EXPECT_EQ(framebuffer.height(), -1);
        }
        // The earlier size is no longer taken for granted either.
        framebuffer.setSize(8, 4);
        // Because the size was reset, 8 × 4 counts as new and writes all five storage lines.
        EXPECT_EQ(takeLines(), storageLines(framebuffer, 8, 4));
        gltest::releaseFramebuffer(framebuffer);
    });
}

} // namespace
