// Every wrapper on real GL: the one debug line each call writes, and what GL made of its arguments.
#include "GLTest.h"

#include "opengl/GLErrors.h"

#include <cstdint>
#include <functional>

namespace {

using namespace opengl;
using gltest::GLTest;
using gltest::hexAddress;

// GLWrappers adds nothing to GLTest. Its tests use the inherited inContext to run code where gl
// calls work, and takeLines to collect the log lines written since the last collection.
class GLWrappers : public GLTest {};

// The expected text of Mat4F::IDENTITY, printed as a flat array of 16 floats.
const std::string identityText =
    "Mat4F(a=[1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0])";
// fromRowMajorArgs puts 0.25 and -0.5 in the last column, yet they print at array positions 12 and
// 13. The printed array therefore runs column by column.
const std::string shiftText =
    "Mat4F(a=[1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.25, -0.5, 0.0, 1.0])";

TEST_F(GLWrappers, WriteTheirCallTextAndResultAsOneDebugLine)
{
    inContext([&] {
        // A linked program used for the uniform lookups and the upload below; it is deleted after
        // all rows have run.
        const ProgramID linked = gltest::colourProgram();
        std::vector<FramebufferID> framebuffers;
        std::vector<RenderbufferID> renderbuffers;
        std::vector<GLBufferID> buffers;
        std::vector<GLVertexArrayID> arrays;
        ProgramID created;
        LocationID transforms;
        // Starting at -1 lets the later check for 0 prove that GetProgramiv actually wrote the
        // value.
        std::int32_t linkStatus = -1;
        const std::uint32_t indices[] = {0, 1, 2};
        // ReadPixels writes one BGRA pixel here; its address, not its contents, appears in the
        // expected line.
        std::uint8_t pixel[4] = {};
        const math::Mat4F shift = math::Mat4F::fromRowMajorArgs(1, 0, 0, 0.25f, 0, 1, 0, -0.5f, 0, 0, 1, 0, 0, 0, 0, 1);
        // These are lambdas because renderbuffers is filled only when the GenRenderbuffers row
        // runs; calling at() earlier would throw.
        const auto colour = [&] { return renderbuffers.at(0).toString(); };
        const auto depth = [&] { return renderbuffers.at(1).toString(); };

        // Each row makes one call and then gives the debug line it must have written.
        struct Row {
            // Runs the wrapper call, and may itself EXPECT on the returned value.
            std::function<void()> call;
            // A function rather than a string, so text naming generated IDs is built only after
            // the call has filled them in.
            std::function<std::string()> line;
        };
        // Rows depend on the ones before them: names are generated before they are bound, and
        // storage goes to whichever renderbuffer is bound. Both attachments exist before the
        // completeness check. Gen of framebuffers and renderbuffers logs no result, while Gen of
        // arrays and buffers logs "-> [id]". The BufferData size 12 is sizeof indices, three
        // 4-byte values, and the pointer prints as its hex address.
        const std::vector<Row> rows = {
            {[] { gl.BindFramebuffer(FramebufferTarget::GL_FRAMEBUFFER, std::nullopt); },
             [] { return "glBindFramebuffer(GL_FRAMEBUFFER, null)"; }},
            {[&] { framebuffers = gl.GenFramebuffers(1); }, [] { return "glGenFramebuffers(1)"; }},
            {[&] { renderbuffers = gl.GenRenderbuffers(2); }, [] { return "glGenRenderbuffers(2)"; }},
            {[&] { gl.BindRenderbuffer(renderbuffers.at(0)); }, [&] { return "glBindRenderbuffer(" + colour() + ")"; }},
            {[] { gl.RenderbufferStorage(InternalFormat::GL_RGBA32F, 8, 4); },
             [] { return "glRenderbufferStorage(GL_RGBA32F, 8, 4)"; }},
            {[&] { gl.BindRenderbuffer(renderbuffers.at(1)); }, [&] { return "glBindRenderbuffer(" + depth() + ")"; }},
            {[] { gl.RenderbufferStorage(InternalFormat::GL_DEPTH_COMPONENT24, 8, 4); },
             [] { return "glRenderbufferStorage(GL_DEPTH_COMPONENT24, 8, 4)"; }},
            {[] { gl.BindRenderbuffer(std::nullopt); }, [] { return "glBindRenderbuffer(null)"; }},
            {[&] { gl.BindFramebuffer(FramebufferTarget::GL_FRAMEBUFFER, framebuffers.at(0)); },
             [&] { return "glBindFramebuffer(GL_FRAMEBUFFER, " + framebuffers.at(0).toString() + ")"; }},
            {[&] {
                 // The framebuffer was bound to GL_FRAMEBUFFER, which in GL binds both the draw
                 // and read targets, so attaching through GL_DRAW_FRAMEBUFFER reaches it. The
                 // wrapper takes no renderbuffer target, yet its line shows GL_RENDERBUFFER.
                 gl.FramebufferRenderbuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, Attachment::GL_COLOR_ATTACHMENT0,
                                            renderbuffers.at(0));
             },
             [&] {
                 return "glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, " +
                     colour() + ")";
             }},
            {[&] {
                 gl.FramebufferRenderbuffer(FramebufferTarget::GL_DRAW_FRAMEBUFFER, Attachment::GL_DEPTH_ATTACHMENT,
                                            renderbuffers.at(1));
             },
             [&] {
                 return "glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, " +
                     depth() + ")";
             }},
            {[] { gl.DrawBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0); },
             [] { return "glDrawBuffer(GL_COLOR_ATTACHMENT0)"; }},
            {[] { gl.ReadBuffer(ColorbufferMode::GL_COLOR_ATTACHMENT0); },
             [] { return "glReadBuffer(GL_COLOR_ATTACHMENT0)"; }},
            {[] {
                 // The wrapper returns an enum entry, but its debug line shows the result as GL's
                 // raw number, 36053.
                 EXPECT_EQ(gl.CheckFramebufferStatus(FramebufferTarget::GL_DRAW_FRAMEBUFFER),
                           FramebufferCheckStatus::GL_FRAMEBUFFER_COMPLETE);
             },
             [] { return "glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) -> 36053"; }},
            {[] {
                 // The depth attachment reports 24 bits because its storage used
                 // GL_DEPTH_COMPONENT24.
                 EXPECT_EQ(gl.GetFramebufferAttachmentParameteriv(FramebufferTarget::GL_DRAW_FRAMEBUFFER,
                                                                  Attachment::GL_DEPTH_ATTACHMENT,
                                                                  AttachmentPName::DepthSize),
                           24);
             },
             [] {
                 return "glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, DepthSize) -> "
                        "24";
             }},
            {[&] { arrays = gl.GenVertexArrays(1); },
             [&] { return "glGenVertexArrays(1) -> [" + arrays.at(0).toString() + "]"; }},
            {[&] { gl.BindVertexArray(arrays.at(0)); },
             [&] { return "glBindVertexArray(" + arrays.at(0).toString() + ")"; }},
            {[&] { buffers = gl.GenBuffers(1); },
             [&] { return "glGenBuffers(1) -> [" + buffers.at(0).toString() + "]"; }},
            {[&] { gl.BindBuffer(GLBufferKind::ElementArray, buffers.at(0)); },
             [&] { return "glBindBuffer(ElementArray, " + buffers.at(0).toString() + ")"; }},
            {[&] { gl.BufferData(GLBufferKind::ElementArray, sizeof indices, indices, GLMemoryType::StaticDraw); },
             [&] { return "glBufferData(ElementArray, 12, " + hexAddress(indices) + ", StaticDraw)"; }},
            {[&] { created = gl.CreateProgram(); }, [&] { return "glCreateProgram() -> " + created.toString(); }},
            {[&] { gl.GetProgramiv(created, ProgramParam::LinkStatus, &linkStatus); },
             [&] { return "glGetProgramiv(" + created.toString() + ", LinkStatus, params)"; }},
            {[&] { gl.DeleteProgram(created); }, [&] { return "glDeleteProgram(" + created.toString() + ")"; }},
            {[&] { EXPECT_EQ(gl.GetUniformLocation(linked, "nothing"), LocationID{-1}); },
             [&] { return "glGetUniformLocation(" + linked.toString() + ", nothing) -> LocationID(id=-1)"; }},
            {[&] { transforms = gl.GetUniformLocation(linked, "transforms"); },
             [&] { return "glGetUniformLocation(" + linked.toString() + ", transforms) -> " + transforms.toString(); }},
            {[&] { gl.UseProgram(linked); }, [&] { return "glUseProgram(" + linked.toString() + ")"; }},
            {[&] {
                 // Both matrices go up in one call starting at transforms, and the line lists each
                 // matrix's text in order.
                 gl.UniformMatrix4fv(transforms, false, {math::Mat4F::IDENTITY, shift});
             },
             [&] {
                 return "glUniformMatrix4fv(" + transforms.toString() + ", [" + identityText + ", " + shiftText + "])";
             }},
            {[] { gl.Disable(Capability::CullFace); }, [] { return "glDisable(CullFace)"; }},
            {[] { gl.Enable(Capability::CullFace); }, [] { return "glEnable(CullFace)"; }},
            {[] { gl.Disable(Capability::CullFace); }, [] { return "glDisable(CullFace)"; }},
            {[] { gl.FrontFace(Orientation::CW); }, [] { return "glFrontFace(CW)"; }},
            {[] {
                 // The rows after this one each log even when they repeat earlier state, such as
                 // the second Disable or the ColorMask that restores all channels. DrawElements
                 // with a null offset reads its three indices from the bound element buffer.
                 gl.BlendFuncSeparate(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One,
                                      BlendFactor::OneMinusSrcAlpha);
             },
             [] { return "glBlendFuncSeparate(SrcAlpha, OneMinusSrcAlpha, One, OneMinusSrcAlpha)"; }},
            {[] { gl.DepthMask(true); }, [] { return "glDepthMask(true)"; }},
            {[] { gl.ColorMask(true, false, true, true); }, [] { return "glColorMask(true, false, true, true)"; }},
            {[] { gl.ColorMask(true, true, true, true); }, [] { return "glColorMask(true, true, true, true)"; }},
            {[] { gl.PolygonOffset(1.5f, 1.5f); }, [] { return "glPolygonOffset(1.5, 1.5)"; }},
            {[] { gl.Viewport(0, 0, 8, 4); }, [] { return "glViewport(0, 0, 8, 4)"; }},
            {[] { gl.ClearColor(0, 0, 0, 0); }, [] { return "glClearColor(0.0, 0.0, 0.0, 0.0)"; }},
            {[] { gl.Clear(BitMask::colorBuffer | BitMask::depthBuffer); },
             [] { return "glClear(BitMask(mask=16640))"; }},
            {[] { gl.DrawElements(Primitive::Triangles, 3, IndexType::UnsignedInt, nullptr); },
             [] { return "glDrawElements(Triangles, 3, UnsignedInt, null)"; }},
            {[] { gl.DrawArrays(Primitive::Points, 0, 1); }, [] { return "glDrawArrays(Points, 0, 1)"; }},
            {[&] { gl.ReadPixels(0, 0, 1, 1, PixelFormat::BGRA, PixelType::UnsignedByte, pixel); },
             [&] { return "glReadPixels(0, 0, 1, 1, BGRA, UnsignedByte, " + hexAddress(pixel) + ")"; }},
            {[] { gl.BindVertexArray(GLVertexArrayID::empty); },
             [] { return "glBindVertexArray(GLVertexArrayID(id=0))"; }},
            {[&] { gl.DeleteBuffers(buffers); }, [&] { return "glDeleteBuffers([" + buffers.at(0).toString() + "])"; }},
            {[&] { gl.DeleteVertexArrays(arrays); },
             [&] { return "glDeleteVertexArrays([" + arrays.at(0).toString() + "])"; }},
            {[&] { gl.DeleteRenderbuffers(renderbuffers); },
             [&] { return "glDeleteRenderbuffers([" + colour() + ", " + depth() + "])"; }},
            {[&] { gl.DeleteFramebuffers(framebuffers); },
             [&] { return "glDeleteFramebuffers([" + framebuffers.at(0).toString() + "])"; }},
        };
        // Discards the lines written by colourProgram, so row 0 is compared alone.
        takeLines();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i].call();
            // Every call must write exactly one line, marked "D|"; the row index identifies which
            // row failed.
            EXPECT_EQ(takeLines(), std::vector<std::string>{"D|" + rows[i].line()}) << "row " << i;
        }
        // The program from CreateProgram was never linked, so its link status reads 0.
        EXPECT_EQ(linkStatus, 0);
        EXPECT_EQ(framebuffers.size(), 1u);
        EXPECT_EQ(renderbuffers.size(), 2u);
        // The two generated renderbuffer names differ; if they were equal, the colour and depth
        // lines above could not tell the rows apart.
        EXPECT_NE(renderbuffers.at(0), renderbuffers.at(1));
        gl.DeleteProgram(linked);
    });
}

TEST_F(GLWrappers, SmallerUniformsAndAttributesWriteTheirValues)
{
    inContext([&] {
        const ProgramID program = gltest::colourProgram();
        gl.UseProgram(program);
        const LocationID colour = gl.GetUniformLocation(program, "colour");
        const LocationID position = gl.GetAttribLocation(program, "position");
        const std::vector<GLVertexArrayID> arrays = gl.GenVertexArrays(1);
        gl.BindVertexArray(arrays.at(0));
        const std::vector<GLBufferID> buffers = gl.GenBuffers(1);
        gl.BindBuffer(GLBufferKind::Array, buffers.at(0));
        // Drops the setup lines so only the three calls below are compared.
        takeLines();

        gl.Uniform4f(colour, {1.0f, 0.2f, 0.6f, 1.0f});
        // A null offset into the bound array buffer, with 2 floats per vertex and a stride of 0.
        gl.VertexAttribPointer(position, 2, DataType::Float, false, 0, nullptr);
        gl.EnableVertexAttribArray(position);
        EXPECT_EQ(
            takeLines(),
            (std::vector<std::string>{"D|glUniform4f(" + colour.toString() + ", Vec4F(a=[1.0, 0.2, 0.6, 1.0]))",
                                      "D|glVertexAttribPointer(" + position.toString() + ", 2, Float, false, 0, null)",
                                      "D|glEnableVertexAttribArray(" + position.toString() + ")"}));

        // A value of the wrong size for the vec4 uniform is refused by GL, so each value reached GL at
        // the uniform's location (GL ignores location -1 silently).
        struct Case {
            // Makes one uniform upload of the wrong size.
            std::function<void()> call;
            // Serves both as the expected log text and, cut at its first '(', as the GL function
            // name in the error message.
            std::string callText;
        };
        // Each upload below targets the vec4 uniform colour with a float, an int, a vec2 or a
        // vec3, so GL rejects all four.
        const Case cases[] = {
            {[&] { gl.Uniform1f(colour, 0.5f); }, "glUniform1f(" + colour.toString() + ", 0.5)"},
            {[&] { gl.Uniform1i(colour, 3); }, "glUniform1i(" + colour.toString() + ", 3)"},
            {[&] {
                 gl.Uniform2f(colour, {0.5f, 1});
             },
             "glUniform2f(" + colour.toString() + ", Vec2F(a=[0.5, 1.0]))"},
            {[&] {
                 gl.Uniform3f(colour, {0.5f, 1, 2});
             },
             "glUniform3f(" + colour.toString() + ", Vec3F(a=[0.5, 1.0, 2.0]))"},
        };
        for (const Case& c : cases) {
            // For example, "glUniform1f(LocationID(id=2), 0.5)" gives "glUniform1f".
            const std::string name = c.callText.substr(0, c.callText.find('('));
            // The exception text is a fixed lead, the call name, the GL error name and that
            // error's description.
            const std::string message = "An OpenGL error occurred: " + name +
                " returned GL_INVALID_OPERATION. Set of state for a command is not legal "
                "for the parameters given to that command.";
            try {
                c.call();
                // Reached only if GL raised no error for the call.
                ADD_FAILURE() << c.callText << " was accepted";
            } catch (const OpenGLException& e) {
                EXPECT_EQ(e.what(), message);
            }
            // A failing call writes one "E|" line instead of its "D|" line: the call text, the
            // exception type, then the same message.
            EXPECT_EQ(takeLines(),
                      std::vector<std::string>{"E|" + c.callText + " throws opengl::OpenGLException: " + message});
        }

        // Unbinds the vertex array before deleting it and its buffer.
        gl.BindVertexArray(GLVertexArrayID::empty);
        gl.DeleteBuffers(buffers);
        gl.DeleteVertexArrays(arrays);
        gl.DeleteProgram(program);
    });
}

} // namespace
