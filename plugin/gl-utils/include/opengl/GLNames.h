// Typed GL names: one-number value types for object names and locations, and the clear mask. They
// own nothing; deleting the GL object a name stands for is its owner's job.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace opengl {

// A type name usable as a template argument.
template <std::size_t N>
struct GLTypeName {
    char text[N];
    constexpr GLTypeName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// "Name(id=<id>)": unsigned names print as unsigned decimals, signed ones as signed decimals.
template <GLTypeName Name, class T>
struct GLName {
    T id{};

    constexpr GLName() = default;
    constexpr explicit GLName(T name) : id(name) {}

    friend constexpr bool operator==(const GLName&, const GLName&) = default;
    std::int32_t hashCode() const { return static_cast<std::int32_t>(id); }
    std::string toString() const { return utils::RecordText(Name.text).field("id", id).str(); }
};

using FramebufferID = GLName<"FramebufferID", std::uint32_t>;
using RenderbufferID = GLName<"RenderbufferID", std::uint32_t>;
using GLBufferID = GLName<"GLBufferID", std::uint32_t>;
using ShaderID = GLName<"ShaderID", std::uint32_t>;
using ProgramID = GLName<"ProgramID", std::uint32_t>;
// -1 when GL knows no such uniform or attribute.
using LocationID = GLName<"LocationID", std::int32_t>;

struct GLVertexArrayID : GLName<"GLVertexArrayID", std::uint32_t> {
    using GLName::GLName;
    // No vertex array: binding it unbinds.
    static const GLVertexArrayID empty;
};
inline constexpr GLVertexArrayID GLVertexArrayID::empty{0};

// The argument of glClear.
struct BitMask {
    std::uint32_t mask = 0;

    static const BitMask colorBuffer;
    static const BitMask depthBuffer;
    static const BitMask stencilBuffer;

    friend constexpr bool operator==(const BitMask&, const BitMask&) = default;
    // The bitwise or of both masks (`or` itself is a C++ operator word).
    friend constexpr BitMask operator|(const BitMask& a, const BitMask& b) { return {a.mask | b.mask}; }
    std::int32_t hashCode() const { return static_cast<std::int32_t>(mask); }
    std::string toString() const { return utils::RecordText("BitMask").field("mask", mask).str(); }
};
inline constexpr BitMask BitMask::colorBuffer{0x4000};
inline constexpr BitMask BitMask::depthBuffer{0x100};
inline constexpr BitMask BitMask::stencilBuffer{0x400};

} // namespace opengl

template <opengl::GLTypeName Name, class T>
struct std::hash<opengl::GLName<Name, T>> : utils::HashCodeHasher {};
template <>
struct std::hash<opengl::GLVertexArrayID> : utils::HashCodeHasher {};
template <>
struct std::hash<opengl::BitMask> : utils::HashCodeHasher {};
