// Every enumeration, entry by entry in declaration order, against the values of the system's GL header.
// The header defines the GL constant names as macros, so it comes after the enumerations and this file
// names entries only inside strings.
#include "opengl/GLEnums.h"

#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace opengl;
using Entries = std::vector<std::pair<std::string, std::uint32_t>>;

// Walks entries<E>() in declaration order and collects each entry's name with its GL value. Along
// the way it checks that every entry's ordinal is its position and that toString gives back the
// name stored in the entry table, so each enumeration's three views of an entry are tested in one
// pass.
template <class E>
Entries entriesOf()
{
    Entries result;
    for (const auto& entry : entries<E>()) {
        result.emplace_back(std::string(entry.name), glValue(entry.entry));
        // The check comes after emplace_back, so size() - 1 is this entry's zero-based index: the
        // third FramebufferTarget entry must report ordinal 2.
        EXPECT_EQ(ordinal(entry.entry), result.size() - 1);
        EXPECT_EQ(toString(entry.entry), entry.name);
    }
    return result;
}

// Each expected list is written in declaration order and compared as a whole vector. A reordered,
// added or removed entry therefore fails even when every value is right. The values on the right
// come from the system header's macros, not from the library's own table.
TEST(GLEnumerations, HoldTheirEntriesInOrderWithTheGLValuesOfTheirConstants)
{
    EXPECT_EQ(entriesOf<FramebufferTarget>(),
              (Entries{{"GL_DRAW_FRAMEBUFFER", GL_DRAW_FRAMEBUFFER},
                       {"GL_READ_FRAMEBUFFER", GL_READ_FRAMEBUFFER},
                       {"GL_FRAMEBUFFER", GL_FRAMEBUFFER}}));
    // Depth comes before colour here. Swapping them in the enumeration would change both ordinals
    // and fail this line.
    EXPECT_EQ(entriesOf<Attachment>(),
              (Entries{{"GL_DEPTH_ATTACHMENT", GL_DEPTH_ATTACHMENT}, {"GL_COLOR_ATTACHMENT0", GL_COLOR_ATTACHMENT0}}));
    // The same GL constant appears in two enumerations. Each enumeration is checked on its own, so
    // sharing a value is allowed.
    EXPECT_EQ(entriesOf<ColorbufferMode>(), (Entries{{"GL_COLOR_ATTACHMENT0", GL_COLOR_ATTACHMENT0}}));
    EXPECT_EQ(entriesOf<InternalFormat>(),
              (Entries{{"GL_RGBA32F", GL_RGBA32F}, {"GL_DEPTH_COMPONENT24", GL_DEPTH_COMPONENT24}}));
    EXPECT_EQ(entriesOf<FramebufferCheckStatus>(),
              (Entries{{"GL_FRAMEBUFFER_COMPLETE", GL_FRAMEBUFFER_COMPLETE},
                       {"GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT", GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT},
                       {"GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT", GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT},
                       {"GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER", GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER},
                       {"GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER", GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER},
                       {"GL_FRAMEBUFFER_UNSUPPORTED", GL_FRAMEBUFFER_UNSUPPORTED}}));
    // From here on, entry names are short identifiers rather than the GL constant names. The
    // string is what toString must return, and the value is still taken from the header constant.
    EXPECT_EQ(entriesOf<AttachmentPName>(), (Entries{{"DepthSize", GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE}}));
    EXPECT_EQ(entriesOf<GLBufferKind>(),
              (Entries{{"Array", GL_ARRAY_BUFFER}, {"ElementArray", GL_ELEMENT_ARRAY_BUFFER}}));
    EXPECT_EQ(entriesOf<GLMemoryType>(), (Entries{{"DynamicDraw", GL_DYNAMIC_DRAW}, {"StaticDraw", GL_STATIC_DRAW}}));
    EXPECT_EQ(
        entriesOf<ShaderType>(),
        (Entries{{"Vertex", GL_VERTEX_SHADER}, {"Fragment", GL_FRAGMENT_SHADER}, {"Geometry", GL_GEOMETRY_SHADER}}));
    // InfoLogLength also appears in ProgramParam with the same GL value. Equal names in different
    // enumerations do not clash.
    EXPECT_EQ(entriesOf<ShaderParam>(),
              (Entries{{"ShaderType", GL_SHADER_TYPE},
                       {"DeleteStatus", GL_DELETE_STATUS},
                       {"CompileStatus", GL_COMPILE_STATUS},
                       {"InfoLogLength", GL_INFO_LOG_LENGTH},
                       {"ShaderSourceLength", GL_SHADER_SOURCE_LENGTH}}));
    EXPECT_EQ(entriesOf<ProgramParam>(),
              (Entries{{"LinkStatus", GL_LINK_STATUS}, {"InfoLogLength", GL_INFO_LOG_LENGTH}}));
    EXPECT_EQ(entriesOf<DataType>(), (Entries{{"Float", GL_FLOAT}}));
    // Zero maps to GL_ZERO, whose value is 0. A zero GL value is still a real entry that must
    // appear in the list.
    EXPECT_EQ(entriesOf<BlendFactor>(),
              (Entries{{"Zero", GL_ZERO},
                       {"One", GL_ONE},
                       {"SrcColor", GL_SRC_COLOR},
                       {"OneMinusSrcColor", GL_ONE_MINUS_SRC_COLOR},
                       {"DstColor", GL_DST_COLOR},
                       {"OneMinusDstColor", GL_ONE_MINUS_DST_COLOR},
                       {"SrcAlpha", GL_SRC_ALPHA},
                       {"OneMinusSrcAlpha", GL_ONE_MINUS_SRC_ALPHA},
                       {"DstAlpha", GL_DST_ALPHA},
                       {"OneMinusDstAlpha", GL_ONE_MINUS_DST_ALPHA},
                       {"ConstantColor", GL_CONSTANT_COLOR},
                       {"OneMinusConstantColor", GL_ONE_MINUS_CONSTANT_COLOR},
                       {"ConstantAlpha", GL_CONSTANT_ALPHA},
                       {"OneMinusConstantAlpha", GL_ONE_MINUS_CONSTANT_ALPHA}}));
    // The expected order is the declaration order, which need not follow the numeric order of the
    // constants.
    EXPECT_EQ(entriesOf<Capability>(),
              (Entries{{"FramebufferSRGB", GL_FRAMEBUFFER_SRGB},
                       {"Blend", GL_BLEND},
                       {"LineSmooth", GL_LINE_SMOOTH},
                       {"CullFace", GL_CULL_FACE},
                       {"DepthTest", GL_DEPTH_TEST},
                       {"StencilTest", GL_STENCIL_TEST},
                       {"PolygonOffsetFill", GL_POLYGON_OFFSET_FILL},
                       {"Multisample", GL_MULTISAMPLE}}));
    EXPECT_EQ(entriesOf<Orientation>(), (Entries{{"CW", GL_CW}, {"CCW", GL_CCW}}));
    // All eleven primitive kinds, including the adjacency forms, are checked in declaration order.
    EXPECT_EQ(entriesOf<Primitive>(),
              (Entries{{"Points", GL_POINTS},
                       {"LineStrip", GL_LINE_STRIP},
                       {"LineLoop", GL_LINE_LOOP},
                       {"Lines", GL_LINES},
                       {"LineStripAdjacency", GL_LINE_STRIP_ADJACENCY},
                       {"LinesAdjacency", GL_LINES_ADJACENCY},
                       {"TriangleStrip", GL_TRIANGLE_STRIP},
                       {"TriangleFan", GL_TRIANGLE_FAN},
                       {"Triangles", GL_TRIANGLES},
                       {"TriangleStripAdjacency", GL_TRIANGLE_STRIP_ADJACENCY},
                       {"TrianglesAdjacency", GL_TRIANGLES_ADJACENCY}}));
    EXPECT_EQ(entriesOf<IndexType>(),
              (Entries{{"UnsignedByte", GL_UNSIGNED_BYTE},
                       {"UnsignedShort", GL_UNSIGNED_SHORT},
                       {"UnsignedInt", GL_UNSIGNED_INT}}));
    // BGR and BGRA are included. The render test reads pixels back as BGRA.
    EXPECT_EQ(entriesOf<PixelFormat>(),
              (Entries{{"StencilIndex", GL_STENCIL_INDEX},
                       {"DepthComponent", GL_DEPTH_COMPONENT},
                       {"DepthStencil", GL_DEPTH_STENCIL},
                       {"Red", GL_RED},
                       {"Green", GL_GREEN},
                       {"Blue", GL_BLUE},
                       {"RGB", GL_RGB},
                       {"BGR", GL_BGR},
                       {"RGBA", GL_RGBA},
                       {"BGRA", GL_BGRA}}));
    // PixelType has a single entry with the same name and GL value as IndexType's first entry.
    EXPECT_EQ(entriesOf<PixelType>(), (Entries{{"UnsignedByte", GL_UNSIGNED_BYTE}}));
}

} // namespace
