// The GL enumerations: closed sets of entries, each with a name (its text in call texts), its GL value
// and its ordinal (its place in declaration order, which is also the order of `entries`). Entries do
// not follow GL's numeric order, so a GL value is turned back into an entry by searching, never by
// indexing.
//
// Several entries carry the names of GL constants, which GL headers define as macros: no GL header
// may be included before this one.
#pragma once

#include "utils/Exceptions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace opengl {

template <class E>
struct GLEnumEntry {
    E entry;
    std::string_view name;
};

// Specialised for every enumeration with `static constexpr std::array entries`, in declaration order.
template <class E>
struct GLEnumTraits;

template <class E>
concept GLEnumeration = std::is_enum_v<E> && requires
{
    GLEnumTraits<E>::entries;
};

template <GLEnumeration E>
constexpr const auto& entries()
{
    return GLEnumTraits<E>::entries;
}

template <GLEnumeration E>
constexpr std::uint32_t glValue(E entry)
{
    return static_cast<std::uint32_t>(entry);
}

// Declaration order of `entry`; a value outside the enumeration fails with "Invalid enum.".
template <GLEnumeration E>
constexpr std::size_t ordinal(E entry)
{
    const auto& all = entries<E>();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].entry == entry) {
            return i;
        }
    }
    utils::invalidEnum();
}

template <GLEnumeration E>
constexpr std::string_view toString(E entry)
{
    return entries<E>()[ordinal(entry)].name;
}

// The first entry, in declaration order, whose GL value is `value`.
template <GLEnumeration E>
constexpr std::optional<E> fromGLValue(std::uint32_t value)
{
    for (const auto& e : entries<E>()) {
        if (glValue(e.entry) == value) {
            return e.entry;
        }
    }
    return std::nullopt;
}

// One enumeration from its list of ENTRY(name, GL value): the enum class, whose enumerators hold the
// GL values, and its traits, whose names are the enumerators' own spellings.
#define CORVANE_GL_ENUMERATOR(entryName, value) entryName = value,
#define CORVANE_GL_ENUM_ENTRY(entryName, value) GLEnumEntry<Self>{Self::entryName, #entryName},
#define CORVANE_GL_ENUMERATION(Name, ENTRIES)                                                                          \
    enum class Name : std::uint32_t { ENTRIES(CORVANE_GL_ENUMERATOR) };                                                \
    template <>                                                                                                        \
    struct GLEnumTraits<Name> {                                                                                        \
        using Self = Name;                                                                                             \
        static constexpr std::array entries{ENTRIES(CORVANE_GL_ENUM_ENTRY)};                                           \
    };

// clang-format off
// Bind, attach, status and attachment query targets.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(GL_DRAW_FRAMEBUFFER, 0x8CA9) \
    ENTRY(GL_READ_FRAMEBUFFER, 0x8CA8) \
    ENTRY(GL_FRAMEBUFFER, 0x8D40)
CORVANE_GL_ENUMERATION(FramebufferTarget, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Framebuffer attachment points.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(GL_DEPTH_ATTACHMENT, 0x8D00) \
    ENTRY(GL_COLOR_ATTACHMENT0, 0x8CE0)
CORVANE_GL_ENUMERATION(Attachment, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Read and draw buffers.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(GL_COLOR_ATTACHMENT0, 0x8CE0)
CORVANE_GL_ENUMERATION(ColorbufferMode, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Renderbuffer storage formats.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(GL_RGBA32F, 0x8814) \
    ENTRY(GL_DEPTH_COMPONENT24, 0x81A6)
CORVANE_GL_ENUMERATION(InternalFormat, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Framebuffer completeness.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(GL_FRAMEBUFFER_COMPLETE, 0x8CD5) \
    ENTRY(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, 0x8CD6) \
    ENTRY(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, 0x8CD7) \
    ENTRY(GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, 0x8CDB) \
    ENTRY(GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, 0x8CDC) \
    ENTRY(GL_FRAMEBUFFER_UNSUPPORTED, 0x8CDD)
CORVANE_GL_ENUMERATION(FramebufferCheckStatus, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Attachment queries.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(DepthSize, 0x8216)
CORVANE_GL_ENUMERATION(AttachmentPName, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Buffer targets.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(Array, 0x8892) \
    ENTRY(ElementArray, 0x8893)
CORVANE_GL_ENUMERATION(GLBufferKind, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Buffer usage.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(DynamicDraw, 0x88E8) \
    ENTRY(StaticDraw, 0x88E4)
CORVANE_GL_ENUMERATION(GLMemoryType, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Shader stages.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(Vertex, 0x8B31) \
    ENTRY(Fragment, 0x8B30) \
    ENTRY(Geometry, 0x8DD9)
CORVANE_GL_ENUMERATION(ShaderType, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Shader queries.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(ShaderType, 0x8B4F) \
    ENTRY(DeleteStatus, 0x8B80) \
    ENTRY(CompileStatus, 0x8B81) \
    ENTRY(InfoLogLength, 0x8B84) \
    ENTRY(ShaderSourceLength, 0x8B88)
CORVANE_GL_ENUMERATION(ShaderParam, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Program queries.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(LinkStatus, 0x8B82) \
    ENTRY(InfoLogLength, 0x8B84)
CORVANE_GL_ENUMERATION(ProgramParam, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Vertex attribute component types.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(Float, 0x1406)
CORVANE_GL_ENUMERATION(DataType, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Blend factors.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(Zero, 0) \
    ENTRY(One, 1) \
    ENTRY(SrcColor, 0x0300) \
    ENTRY(OneMinusSrcColor, 0x0301) \
    ENTRY(DstColor, 0x0306) \
    ENTRY(OneMinusDstColor, 0x0307) \
    ENTRY(SrcAlpha, 0x0302) \
    ENTRY(OneMinusSrcAlpha, 0x0303) \
    ENTRY(DstAlpha, 0x0304) \
    ENTRY(OneMinusDstAlpha, 0x0305) \
    ENTRY(ConstantColor, 0x8001) \
    ENTRY(OneMinusConstantColor, 0x8002) \
    ENTRY(ConstantAlpha, 0x8003) \
    ENTRY(OneMinusConstantAlpha, 0x8004)
CORVANE_GL_ENUMERATION(BlendFactor, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Switches of glEnable and glDisable.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(FramebufferSRGB, 0x8DB9) \
    ENTRY(Blend, 0x0BE2) \
    ENTRY(LineSmooth, 0x0B20) \
    ENTRY(CullFace, 0x0B44) \
    ENTRY(DepthTest, 0x0B71) \
    ENTRY(StencilTest, 0x0B90) \
    ENTRY(PolygonOffsetFill, 0x8037) \
    ENTRY(Multisample, 0x809D)
CORVANE_GL_ENUMERATION(Capability, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Front-face winding.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(CW, 0x0900) \
    ENTRY(CCW, 0x0901)
CORVANE_GL_ENUMERATION(Orientation, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Primitives of glDrawArrays and glDrawElements.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(Points, 0) \
    ENTRY(LineStrip, 3) \
    ENTRY(LineLoop, 2) \
    ENTRY(Lines, 1) \
    ENTRY(LineStripAdjacency, 0x000B) \
    ENTRY(LinesAdjacency, 0x000A) \
    ENTRY(TriangleStrip, 5) \
    ENTRY(TriangleFan, 6) \
    ENTRY(Triangles, 4) \
    ENTRY(TriangleStripAdjacency, 0x000D) \
    ENTRY(TrianglesAdjacency, 0x000C)
CORVANE_GL_ENUMERATION(Primitive, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Index types of glDrawElements.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(UnsignedByte, 0x1401) \
    ENTRY(UnsignedShort, 0x1403) \
    ENTRY(UnsignedInt, 0x1405)
CORVANE_GL_ENUMERATION(IndexType, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Read-back formats.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(StencilIndex, 0x1901) \
    ENTRY(DepthComponent, 0x1902) \
    ENTRY(DepthStencil, 0x84F9) \
    ENTRY(Red, 0x1903) \
    ENTRY(Green, 0x1904) \
    ENTRY(Blue, 0x1905) \
    ENTRY(RGB, 0x1907) \
    ENTRY(BGR, 0x80E0) \
    ENTRY(RGBA, 0x1908) \
    ENTRY(BGRA, 0x80E1)
CORVANE_GL_ENUMERATION(PixelFormat, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// Read-back component types.
#define CORVANE_GL_ENTRIES(ENTRY) \
    ENTRY(UnsignedByte, 0x1401)
CORVANE_GL_ENUMERATION(PixelType, CORVANE_GL_ENTRIES)
#undef CORVANE_GL_ENTRIES

// clang-format on

#undef CORVANE_GL_ENUMERATION
#undef CORVANE_GL_ENUM_ENTRY
#undef CORVANE_GL_ENUMERATOR

} // namespace opengl
