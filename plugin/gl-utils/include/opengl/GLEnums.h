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

// An entry of E named as in the enumeration itself, so the two can't drift apart.
#define CORVANE_GL_ENUM_ENTRY(E, entryName)                                                                            \
    GLEnumEntry<E>                                                                                                     \
    {                                                                                                                  \
        E::entryName, #entryName                                                                                       \
    }

enum class FramebufferTarget : std::uint32_t {
    GL_DRAW_FRAMEBUFFER = 0x8CA9,
    GL_READ_FRAMEBUFFER = 0x8CA8,
    GL_FRAMEBUFFER = 0x8D40,
};
template <>
struct GLEnumTraits<FramebufferTarget> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(FramebufferTarget, GL_DRAW_FRAMEBUFFER),
                                        CORVANE_GL_ENUM_ENTRY(FramebufferTarget, GL_READ_FRAMEBUFFER),
                                        CORVANE_GL_ENUM_ENTRY(FramebufferTarget, GL_FRAMEBUFFER)};
};

enum class Attachment : std::uint32_t {
    GL_DEPTH_ATTACHMENT = 0x8D00,
    GL_COLOR_ATTACHMENT0 = 0x8CE0,
};
template <>
struct GLEnumTraits<Attachment> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(Attachment, GL_DEPTH_ATTACHMENT),
                                        CORVANE_GL_ENUM_ENTRY(Attachment, GL_COLOR_ATTACHMENT0)};
};

enum class ColorbufferMode : std::uint32_t {
    GL_COLOR_ATTACHMENT0 = 0x8CE0,
};
template <>
struct GLEnumTraits<ColorbufferMode> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(ColorbufferMode, GL_COLOR_ATTACHMENT0)};
};

enum class InternalFormat : std::uint32_t {
    GL_RGBA32F = 0x8814,
    GL_DEPTH_COMPONENT24 = 0x81A6,
};
template <>
struct GLEnumTraits<InternalFormat> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(InternalFormat, GL_RGBA32F),
                                        CORVANE_GL_ENUM_ENTRY(InternalFormat, GL_DEPTH_COMPONENT24)};
};

enum class FramebufferCheckStatus : std::uint32_t {
    GL_FRAMEBUFFER_COMPLETE = 0x8CD5,
    GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT = 0x8CD6,
    GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT = 0x8CD7,
    GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER = 0x8CDB,
    GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER = 0x8CDC,
    GL_FRAMEBUFFER_UNSUPPORTED = 0x8CDD,
};
template <>
struct GLEnumTraits<FramebufferCheckStatus> {
    static constexpr std::array entries{
        CORVANE_GL_ENUM_ENTRY(FramebufferCheckStatus, GL_FRAMEBUFFER_COMPLETE),
        CORVANE_GL_ENUM_ENTRY(FramebufferCheckStatus, GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT),
        CORVANE_GL_ENUM_ENTRY(FramebufferCheckStatus, GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT),
        CORVANE_GL_ENUM_ENTRY(FramebufferCheckStatus, GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER),
        CORVANE_GL_ENUM_ENTRY(FramebufferCheckStatus, GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER),
        CORVANE_GL_ENUM_ENTRY(FramebufferCheckStatus, GL_FRAMEBUFFER_UNSUPPORTED)};
};

enum class AttachmentPName : std::uint32_t {
    DepthSize = 0x8216,
};
template <>
struct GLEnumTraits<AttachmentPName> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(AttachmentPName, DepthSize)};
};

enum class GLBufferKind : std::uint32_t {
    Array = 0x8892,
    ElementArray = 0x8893,
};
template <>
struct GLEnumTraits<GLBufferKind> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(GLBufferKind, Array),
                                        CORVANE_GL_ENUM_ENTRY(GLBufferKind, ElementArray)};
};

enum class GLMemoryType : std::uint32_t {
    DynamicDraw = 0x88E8,
    StaticDraw = 0x88E4,
};
template <>
struct GLEnumTraits<GLMemoryType> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(GLMemoryType, DynamicDraw),
                                        CORVANE_GL_ENUM_ENTRY(GLMemoryType, StaticDraw)};
};

enum class ShaderType : std::uint32_t {
    Vertex = 0x8B31,
    Fragment = 0x8B30,
    Geometry = 0x8DD9,
};
template <>
struct GLEnumTraits<ShaderType> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(ShaderType, Vertex),
                                        CORVANE_GL_ENUM_ENTRY(ShaderType, Fragment),
                                        CORVANE_GL_ENUM_ENTRY(ShaderType, Geometry)};
};

enum class ShaderParam : std::uint32_t {
    ShaderType = 0x8B4F,
    DeleteStatus = 0x8B80,
    CompileStatus = 0x8B81,
    InfoLogLength = 0x8B84,
    ShaderSourceLength = 0x8B88,
};
template <>
struct GLEnumTraits<ShaderParam> {
    static constexpr std::array entries{
        CORVANE_GL_ENUM_ENTRY(ShaderParam, ShaderType), CORVANE_GL_ENUM_ENTRY(ShaderParam, DeleteStatus),
        CORVANE_GL_ENUM_ENTRY(ShaderParam, CompileStatus), CORVANE_GL_ENUM_ENTRY(ShaderParam, InfoLogLength),
        CORVANE_GL_ENUM_ENTRY(ShaderParam, ShaderSourceLength)};
};

enum class ProgramParam : std::uint32_t {
    LinkStatus = 0x8B82,
    InfoLogLength = 0x8B84,
};
template <>
struct GLEnumTraits<ProgramParam> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(ProgramParam, LinkStatus),
                                        CORVANE_GL_ENUM_ENTRY(ProgramParam, InfoLogLength)};
};

enum class DataType : std::uint32_t {
    Float = 0x1406,
};
template <>
struct GLEnumTraits<DataType> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(DataType, Float)};
};

enum class BlendFactor : std::uint32_t {
    Zero = 0,
    One = 1,
    SrcColor = 0x0300,
    OneMinusSrcColor = 0x0301,
    DstColor = 0x0306,
    OneMinusDstColor = 0x0307,
    SrcAlpha = 0x0302,
    OneMinusSrcAlpha = 0x0303,
    DstAlpha = 0x0304,
    OneMinusDstAlpha = 0x0305,
    ConstantColor = 0x8001,
    OneMinusConstantColor = 0x8002,
    ConstantAlpha = 0x8003,
    OneMinusConstantAlpha = 0x8004,
};
template <>
struct GLEnumTraits<BlendFactor> {
    static constexpr std::array entries{
        CORVANE_GL_ENUM_ENTRY(BlendFactor, Zero),          CORVANE_GL_ENUM_ENTRY(BlendFactor, One),
        CORVANE_GL_ENUM_ENTRY(BlendFactor, SrcColor),      CORVANE_GL_ENUM_ENTRY(BlendFactor, OneMinusSrcColor),
        CORVANE_GL_ENUM_ENTRY(BlendFactor, DstColor),      CORVANE_GL_ENUM_ENTRY(BlendFactor, OneMinusDstColor),
        CORVANE_GL_ENUM_ENTRY(BlendFactor, SrcAlpha),      CORVANE_GL_ENUM_ENTRY(BlendFactor, OneMinusSrcAlpha),
        CORVANE_GL_ENUM_ENTRY(BlendFactor, DstAlpha),      CORVANE_GL_ENUM_ENTRY(BlendFactor, OneMinusDstAlpha),
        CORVANE_GL_ENUM_ENTRY(BlendFactor, ConstantColor), CORVANE_GL_ENUM_ENTRY(BlendFactor, OneMinusConstantColor),
        CORVANE_GL_ENUM_ENTRY(BlendFactor, ConstantAlpha), CORVANE_GL_ENUM_ENTRY(BlendFactor, OneMinusConstantAlpha),
    };
};

enum class Capability : std::uint32_t {
    FramebufferSRGB = 0x8DB9,
    Blend = 0x0BE2,
    LineSmooth = 0x0B20,
    CullFace = 0x0B44,
    DepthTest = 0x0B71,
    StencilTest = 0x0B90,
    PolygonOffsetFill = 0x8037,
    Multisample = 0x809D,
};
template <>
struct GLEnumTraits<Capability> {
    static constexpr std::array entries{
        CORVANE_GL_ENUM_ENTRY(Capability, FramebufferSRGB),   CORVANE_GL_ENUM_ENTRY(Capability, Blend),
        CORVANE_GL_ENUM_ENTRY(Capability, LineSmooth),        CORVANE_GL_ENUM_ENTRY(Capability, CullFace),
        CORVANE_GL_ENUM_ENTRY(Capability, DepthTest),         CORVANE_GL_ENUM_ENTRY(Capability, StencilTest),
        CORVANE_GL_ENUM_ENTRY(Capability, PolygonOffsetFill), CORVANE_GL_ENUM_ENTRY(Capability, Multisample),
    };
};

enum class Orientation : std::uint32_t {
    CW = 0x0900,
    CCW = 0x0901,
};
template <>
struct GLEnumTraits<Orientation> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(Orientation, CW),
                                        CORVANE_GL_ENUM_ENTRY(Orientation, CCW)};
};

enum class Primitive : std::uint32_t {
    Points = 0,
    LineStrip = 3,
    LineLoop = 2,
    Lines = 1,
    LineStripAdjacency = 0x000B,
    LinesAdjacency = 0x000A,
    TriangleStrip = 5,
    TriangleFan = 6,
    Triangles = 4,
    TriangleStripAdjacency = 0x000D,
    TrianglesAdjacency = 0x000C,
};
template <>
struct GLEnumTraits<Primitive> {
    static constexpr std::array entries{
        CORVANE_GL_ENUM_ENTRY(Primitive, Points),
        CORVANE_GL_ENUM_ENTRY(Primitive, LineStrip),
        CORVANE_GL_ENUM_ENTRY(Primitive, LineLoop),
        CORVANE_GL_ENUM_ENTRY(Primitive, Lines),
        CORVANE_GL_ENUM_ENTRY(Primitive, LineStripAdjacency),
        CORVANE_GL_ENUM_ENTRY(Primitive, LinesAdjacency),
        CORVANE_GL_ENUM_ENTRY(Primitive, TriangleStrip),
        CORVANE_GL_ENUM_ENTRY(Primitive, TriangleFan),
        CORVANE_GL_ENUM_ENTRY(Primitive, Triangles),
        CORVANE_GL_ENUM_ENTRY(Primitive, TriangleStripAdjacency),
        CORVANE_GL_ENUM_ENTRY(Primitive, TrianglesAdjacency),
    };
};

enum class IndexType : std::uint32_t {
    UnsignedByte = 0x1401,
    UnsignedShort = 0x1403,
    UnsignedInt = 0x1405,
};
template <>
struct GLEnumTraits<IndexType> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(IndexType, UnsignedByte),
                                        CORVANE_GL_ENUM_ENTRY(IndexType, UnsignedShort),
                                        CORVANE_GL_ENUM_ENTRY(IndexType, UnsignedInt)};
};

enum class PixelFormat : std::uint32_t {
    StencilIndex = 0x1901,
    DepthComponent = 0x1902,
    DepthStencil = 0x84F9,
    Red = 0x1903,
    Green = 0x1904,
    Blue = 0x1905,
    RGB = 0x1907,
    BGR = 0x80E0,
    RGBA = 0x1908,
    BGRA = 0x80E1,
};
template <>
struct GLEnumTraits<PixelFormat> {
    static constexpr std::array entries{
        CORVANE_GL_ENUM_ENTRY(PixelFormat, StencilIndex), CORVANE_GL_ENUM_ENTRY(PixelFormat, DepthComponent),
        CORVANE_GL_ENUM_ENTRY(PixelFormat, DepthStencil), CORVANE_GL_ENUM_ENTRY(PixelFormat, Red),
        CORVANE_GL_ENUM_ENTRY(PixelFormat, Green),        CORVANE_GL_ENUM_ENTRY(PixelFormat, Blue),
        CORVANE_GL_ENUM_ENTRY(PixelFormat, RGB),          CORVANE_GL_ENUM_ENTRY(PixelFormat, BGR),
        CORVANE_GL_ENUM_ENTRY(PixelFormat, RGBA),         CORVANE_GL_ENUM_ENTRY(PixelFormat, BGRA),
    };
};

enum class PixelType : std::uint32_t {
    UnsignedByte = 0x1401,
};
template <>
struct GLEnumTraits<PixelType> {
    static constexpr std::array entries{CORVANE_GL_ENUM_ENTRY(PixelType, UnsignedByte)};
};

#undef CORVANE_GL_ENUM_ENTRY

} // namespace opengl
