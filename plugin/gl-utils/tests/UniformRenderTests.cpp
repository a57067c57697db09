// Uniform uploads judged by pixels: a triangle drawn through the framebuffer, buffer and vertex-array
// holders with a program whose uniforms place and colour it, read back and compared with the
// triangle and colour computed here.
#include "GLTest.h"
#include "TestPrograms.h"

#include "opengl/GLBuffer.h"
#include "opengl/GLVertexArray.h"

namespace {

using namespace opengl;
using gltest::BGRA;
using gltest::GLTest;

// 64 × 48 = 3072 pixels; the triangle's legs of 0.8 in clip space span 25.6 × 19.2 pixels, about
// 246 pixels, which the inside > 150 and outside > 1000 checks leave room for.
constexpr int width = 64;
constexpr int height = 48;
// Counter-clockwise, around the origin.
const std::vector<float> corners = {-0.4f, -0.4f, 0.4f, -0.4f, -0.4f, 0.4f};

// One triangle ready to draw into a framebuffer attached as the overlay attaches it, with a
// compiled LitProgram in use. Made and released inside the context.
class Scene {
public:
    // Order matters: the program is compiled before its attribute location is queried, and the
    // buffers and attribute pointer are set up while the vertex array is bound, so drawAndRead
    // only has to bind it again.
    Scene()
    {
        framebuffer.setSize(width, height);
        gltest::attachToBothTargets(framebuffer);
        program.compile();
        std::int32_t linked = 0;
        gl.GetProgramiv(*program.programId(), ProgramParam::LinkStatus, &linked);
        // The info log, capped at 4096 characters, is printed only when linking failed.
        EXPECT_EQ(linked, 1) << gl.GetProgramInfoLog(*program.programId(), 4096);
        vertexArray.useBound([&](const GLVertexArray::Access&) {
            positions.useBound(
                [&](const GLBuffer::Access& access) { access.setData(corners, GLMemoryType::StaticDraw); });
            const LocationID position = gl.GetAttribLocation(*program.programId(), "position");
            gl.VertexAttribPointer(position, 2, DataType::Float, false, 0, nullptr);
            gl.EnableVertexAttribArray(position);
            indices.useBound([&](const GLBuffer::Access& access) {
                access.setData(std::vector<std::uint32_t>{0, 1, 2}, GLMemoryType::StaticDraw);
            });
        });
        // The program stays in use for the whole Scene; the raw gl.UniformMatrix4fv call in the
        // first test relies on this, since glUniform* writes to the program in use.
        gl.UseProgram(*program.programId());
    }

    // Clears to transparent black, draws the triangle and reads back BGRA bytes.
    std::vector<std::uint8_t> drawAndRead()
    {
        gl.Viewport(0, 0, width, height);
        gl.ClearColor(0, 0, 0, 0);
        gl.Clear(BitMask::colorBuffer | BitMask::depthBuffer);
        vertexArray.useBound([](const GLVertexArray::Access&) {
            gl.DrawElements(Primitive::Triangles, 3, IndexType::UnsignedInt, nullptr);
        });
        // Prefilled with 0xEE, so a byte ReadPixels did not write cannot pass as the
        // transparent-black clear colour.
        std::vector<std::uint8_t> pixels(width * height * 4, 0xEE);
        gl.ReadPixels(0, 0, width, height, PixelFormat::BGRA, PixelType::UnsignedByte, pixels.data());
        return pixels;
    }

    // Must run inside the context before the Scene goes away: terminating the lifetime ends the
    // vertex array and both buffers, which were made with it.
    void release()
    {
        definition.terminate();
        program.deleteProgram();
        gltest::releaseFramebuffer(framebuffer);
    }

    gltest::LitProgram program;

private:
    Framebuffer framebuffer;
    utils::LifetimeDefinition definition;
    GLVertexArray vertexArray{definition.lifetime()};
    GLBuffer positions{definition.lifetime(), GLBufferKind::Array};
    GLBuffer indices{definition.lifetime(), GLBufferKind::ElementArray};
};

// The corners as the vertex shader places them: matrix * (corner + shift).
std::array<math::Vec4F, 3> placed(const math::Mat4F& matrix, math::Vec2F shift)
{
    std::array<math::Vec4F, 3> clip{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The vertex shader's steps, before the perspective divide; e.g. corner (-0.4, -0.4) with
        // shift (0.1, -0.05) and the first test's translation (0.5, 0.25) lands at (0.2, -0.2).
        clip[i] = matrix.times({corners[2 * i] + shift.x(), corners[2 * i + 1] + shift.y(), 0, 1});
    }
    return clip;
}

math::Mat4F transposed(const math::Mat4F& m)
{
    const auto& a = m.a;
    // Passes the sixteen stored floats back in as rows; the first test uses the result as the
    // matrix that a transposed upload of the same floats draws with.
    return math::Mat4F::fromRowMajorArgs(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                                         a[12], a[13], a[14], a[15]);
}

class UniformRendering : public GLTest {};

// color.rgb * brightness = (0.25, -1.0, 0.6), alpha 1.
constexpr BGRA colourBytes = {153, 0, 64, 255};

// Unlit colour and brightness are fixed, so only the triangle's place can differ from the
// expectation.
TEST_F(UniformRendering, AModelMatrixPlacesTheTriangleAsAColumnMajorUntransposedUpload)
{
    const math::Mat4F translation =
        math::Mat4F::fromRowMajorArgs(1, 0, 0, 0.5f, 0, 1, 0, 0.25f, 0, 0, 1, 0, 0, 0, 0, 1);
    const math::Vec2F shift{0.1f, -0.05f};
    inContext([&] {
        Scene scene;
        scene.program.model = GLMat4{translation};
        scene.program.shift = GLVec2{shift};
        scene.program.lit = GLBool{false};
        scene.program.color = GLVec4{{0.5f, -2.0f, 1.2f, 1.0f}};
        // 0.5 × 0.5 = 0.25 gives R 64, −2 × 0.5 = −1 clamps G to 0, and 1.2 × 0.5 = 0.6 gives B
        // 153: colourBytes in BGRA order.
        scene.program.brightness = GLFloat{0.5f};
        const gltest::TriangleComparison drawn = gltest::compareWithTriangle(
            scene.drawAndRead(), width, height, placed(translation, shift), colourBytes, {0, 0, 0, 0});
        EXPECT_EQ(drawn.mismatches, 0) << drawn.firstMismatch;
        EXPECT_GT(drawn.inside, 150);
        EXPECT_GT(drawn.outside, 1000);

        // The same floats uploaded transposed put the triangle elsewhere, so the test tells them apart.
        gl.UniformMatrix4fv(gl.GetUniformLocation(*scene.program.programId(), "model"), true, {translation});
        const std::vector<std::uint8_t> transposedPixels = scene.drawAndRead();
        EXPECT_GT(gltest::compareWithTriangle(transposedPixels, width, height, placed(translation, shift), colourBytes,
                                              {0, 0, 0, 0})
                      .mismatches,
                  100);
        // Zero mismatches against the transposed placement shows that the transpose flag was the
        // only difference.
        EXPECT_EQ(gltest::compareWithTriangle(transposedPixels, width, height, placed(transposed(translation), shift),
                                              colourBytes, {0, 0, 0, 0})
                      .mismatches,
                  0);
        scene.release();
    });
}

TEST_F(UniformRendering, TheSecondLightsDiffuseColourReadsBackRoundedAndClamped)
{
    // Builds a light whose diffuse is grey at the given level and whose constant is the given
    // value; the other fields stay fixed.
    const auto light = [](float diffuse, float constant) {
        return PointLight{GLVec3{{5, 6, 7}},
                          GLFloat{constant},
                          GLFloat{0.3f},
                          GLFloat{0.1f},
                          GLVec3{{0.9f, 0.9f, 0.9f}},
                          GLVec3{{diffuse, diffuse, diffuse}},
                          GLVec3{{0.7f, 0.7f, 0.7f}}};
    };
    // The second light has diffuse (0.2, 0.6, 2.0): 0.2 × 255 = 51 and 0.6 × 255 = 153, while 2.0
    // clamps to 255; constant 0.5 gives alpha 127.5, rounded to 128.
    PointLight second = light(0, 0.5f);
    second.diffuse = GLVec3{{0.2f, 0.6f, 2.0f}};
    struct Row {
        bool lit;
        BGRA bytes;
    };
    // Lit: diffuse (0.2, 0.6, 2.0) and constant 0.5.
    const Row rows[] = {{true, {255, 153, 51, 128}}, {false, colourBytes}};
    inContext([&] {
        Scene scene;
        scene.program.model = GLMat4{math::Mat4F::IDENTITY};
        scene.program.shift = GLVec2{{0, 0}};
        scene.program.color = GLVec4{{0.5f, -2.0f, 1.2f, 1.0f}};
        scene.program.brightness = GLFloat{0.5f};
        // The neighbours differ from the second light: light 0 would draw (255, 255, 255, 255) and
        // light 2 grey 64 with alpha 0, so reading at the wrong offset fails the comparison.
        scene.program.pointLights = GLArray3<PointLight>{{light(1, 1), second, light(0.25f, 0)}};
        // The same scene is drawn twice with only lit changed, so the second row also checks that
        // switching lit off brings back the colour path.
        for (const Row& row : rows) {
            scene.program.lit = GLBool{row.lit};
            const gltest::TriangleComparison drawn = gltest::compareWithTriangle(
                scene.drawAndRead(), width, height, placed(math::Mat4F::IDENTITY, {0, 0}), row.bytes, {0, 0, 0, 0});
            EXPECT_EQ(drawn.mismatches, 0) << "lit " << row.lit << ": " << drawn.firstMismatch;
            EXPECT_GT(drawn.inside, 150);
        }
        scene.release();
    });
}

} // namespace
