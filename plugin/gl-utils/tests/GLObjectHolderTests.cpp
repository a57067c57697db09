// Buffers and vertex arrays on a lifetime, on real GL: one name each, deleted when the lifetime ends,
// refused afterwards; what stays bound after useBound.
#include "GLTest.h"

#include "opengl/GLBuffer.h"
#include "opengl/GLErrors.h"
#include "opengl/GLVertexArray.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace opengl;
using gltest::GLTest;
using gltest::hexAddress;

// The fixture uses GLTest's default tag, so takeLines() returns the GL call logger's lines.
class GLObjectHolders : public GLTest {};

// Runs `use` and expects it to fail as a released resource does.
void expectReleased(const std::function<void()>& use)
{
    // If use() returns normally, a failure is recorded. An exception of any other type is not
    // caught here and fails the test, and the message must match exactly.
    try {
        use();
        ADD_FAILURE() << "a released resource was used";
    } catch (const utils::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Resource has been already released.");
    }
}

TEST_F(GLObjectHolders, ABufferUploadsToItsOwnKindStaysBoundAndIsDeletedWithItsLifetime)
{
    // Three floats make 12 bytes and four 32-bit indices make 16 bytes. These are the sizes
    // expected in the upload lines below.
    const std::vector<float> floats = {0.5f, -1.0f, 2.0f};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2};
    // Each row pairs a buffer kind with an upload callback and the exact log line that upload must
    // write, with the data pointer formatted by hexAddress.
    struct Row {
        GLBufferKind kind;
        std::function<void(const GLBuffer::Access&)> upload;
        std::string uploadLine;
    };
    const Row rows[] = {
        {GLBufferKind::Array, [&](const GLBuffer::Access& a) { a.setData(floats, GLMemoryType::DynamicDraw); },
         "glBufferData(Array, 12, " + hexAddress(floats.data()) + ", DynamicDraw)"},
        {GLBufferKind::ElementArray, [&](const GLBuffer::Access& a) { a.setData(indices, GLMemoryType::StaticDraw); },
         "glBufferData(ElementArray, 16, " + hexAddress(indices.data()) + ", StaticDraw)"},
    };
    inContext([&] {
        // Element buffers are vertex-array state: one must be bound to bind them.
        const std::vector<GLVertexArrayID> arrays = gl.GenVertexArrays(1);
        gl.BindVertexArray(arrays[0]);
        for (const Row& row : rows) {
            // A fresh definition in each iteration ends each buffer's lifetime inside its own row.
            utils::LifetimeDefinition definition;
            // Drops earlier lines so the next expectation sees only this buffer's glGenBuffers.
            takeLines();
            const GLBuffer buffer(definition.lifetime(), row.kind);
            // The expected lines are built from the name GL actually returned, not from a fixed
            // number.
            const std::string id = buffer.id().resource().toString();
            EXPECT_EQ(takeLines(), std::vector<std::string>{"D|glGenBuffers(1) -> [" + id + "]"});

            buffer.useBound([&](const GLBuffer::Access& access) {
                EXPECT_EQ(access.id(), buffer.id().resource());
                row.upload(access);
            });
            const std::string kind(toString(row.kind));
            EXPECT_EQ(takeLines(),
                      (std::vector<std::string>{"D|glBindBuffer(" + kind + ", " + id + ")", "D|" + row.uploadLine}));
            // Still bound: GL refuses data for a target with no buffer, as after the deletion below.
            gl.BufferData(row.kind, 4, nullptr, GLMemoryType::StaticDraw);
            // Discards the line from the probing BufferData call, so the next check sees only the
            // deletion.
            takeLines();

            // Ending the lifetime must log exactly one glDeleteBuffers for this name.
            definition.terminate();
            EXPECT_EQ(takeLines(), std::vector<std::string>{"D|glDeleteBuffers([" + id + "])"});
            expectReleased([&] { buffer.useBound([](const GLBuffer::Access&) { ADD_FAILURE() << "block ran"; }); });
            EXPECT_EQ(takeLines(), std::vector<std::string>{});
            // Deleting the bound buffer leaves the target with no buffer, so the checked
            // BufferData call now throws.
            EXPECT_THROW(gl.BufferData(row.kind, 4, nullptr, GLMemoryType::StaticDraw), OpenGLException);
        }
        // Unbinds the vertex array before deleting it.
        gl.BindVertexArray(GLVertexArrayID::empty);
        gl.DeleteVertexArrays(arrays);
    });
}

// A type local to this test, so a thrown BlockFailure can only come from the block itself.
struct BlockFailure {};

TEST_F(GLObjectHolders, AVertexArrayIsUnboundAfterItsBlockReturnsButNotAfterItFails)
{
    inContext([&] {
        utils::LifetimeDefinition definition;
        takeLines();
        const GLVertexArray array(definition.lifetime());
        const std::string id = array.id().resource().toString();
        EXPECT_EQ(takeLines(), std::vector<std::string>{"D|glGenVertexArrays(1) -> [" + id + "]"});

        // On a normal return, useBound binds, runs the block, then binds the empty ID. That is the
        // three-line sequence checked below.
        array.useBound([&](const GLVertexArray::Access& access) {
            EXPECT_EQ(access.id(), array.id().resource());
            gl.Disable(Capability::Blend);
        });
        EXPECT_EQ(takeLines(),
                  (std::vector<std::string>{"D|glBindVertexArray(" + id + ")", "D|glDisable(Blend)",
                                            "D|glBindVertexArray(GLVertexArrayID(id=0))"}));

        // The block's own failure passes through, and nothing is unbound.
        EXPECT_THROW(array.useBound([](const GLVertexArray::Access&) { throw BlockFailure{}; }), BlockFailure);
        // Only the bind is logged. After the throw no rebinding to the empty ID happens.
        EXPECT_EQ(takeLines(), std::vector<std::string>{"D|glBindVertexArray(" + id + ")"});

        // Termination deletes the name once, and afterwards useBound refuses without running the
        // block or calling GL.
        definition.terminate();
        EXPECT_EQ(takeLines(), std::vector<std::string>{"D|glDeleteVertexArrays([" + id + "])"});
        expectReleased([&] { array.useBound([](const GLVertexArray::Access&) { ADD_FAILURE() << "block ran"; }); });
        EXPECT_EQ(takeLines(), std::vector<std::string>{});
    });
}

TEST_F(GLObjectHolders, ANameIsDeletedOnlyWhileItsOwnContextIsCurrent)
{
    // Both lifetimes are declared outside any context block, so they can end with no context
    // current or with another context current.
    utils::LifetimeDefinition bufferLifetime;
    utils::LifetimeDefinition arrayLifetime;
    std::optional<GLBufferID> bufferId;
    std::optional<GLVertexArrayID> arrayId;
    inContext([&] {
        // Only the names are kept. The holder objects are gone at the end of each statement, yet
        // deletion still waits for the lifetime, as the terminations below show.
        bufferId = GLBuffer(bufferLifetime.lifetime(), GLBufferKind::Array).id().resource();
        arrayId = GLVertexArray(arrayLifetime.lifetime()).id().resource();
        takeLines();
    });

    // With no context current, GL would do nothing and report nothing: the name would leak unseen.
    bufferLifetime.terminate();
    // Only an error line is logged, with no glDeleteBuffers.
    EXPECT_EQ(takeLines(),
              std::vector<std::string>{"E|Can't delete " + bufferId->toString() + " outside its OpenGL context."});

    // In another context the same number may be another object.
    const OpenGLContext other;
    // The other context gets its entry points loaded, as inContext does for the test context, and
    // takeLines drops the loading lines.
    other.with([&](const OpenGLContextRequired&) {
        loadGL();
        takeLines();
        arrayLifetime.terminate();
    });
    // Deletion is refused in a foreign context just as with none current.
    EXPECT_EQ(takeLines(),
              std::vector<std::string>{"E|Can't delete " + arrayId->toString() + " outside its OpenGL context."});

    // Both names were refused by their lifetimes, so they are deleted by hand in the context that
    // made them.
    inContext([&] {
        gl.DeleteBuffers({*bufferId});
        gl.DeleteVertexArrays({*arrayId});
    });
}

} // namespace
