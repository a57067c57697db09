// The value types of uniforms: each knows its GLSL type, and a program's uniform of that type uploads
// it with one GL call per primitive leaf (Program.h). The set is closed at compile time: GLType admits
// the six primitives, the struct PointLight, and GLArray3 of any of them, and nothing else.
#pragma once

#include "math/Mat4F.h"
#include "math/Vec.h"
#include "opengl/GLNames.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace opengl {

namespace detail {
inline std::int32_t valueHashCode(bool value)
{
    return value ? 1231 : 1237;
}
inline std::int32_t valueHashCode(float value)
{
    return utils::floatHashBits(value);
}
template <utils::HasHashCode V>
std::int32_t valueHashCode(const V& value)
{
    return value.hashCode();
}

inline bool sameValue(bool x, bool y)
{
    return x == y;
}
// Bit patterns, as the vectors compare: NaN equals NaN, 0.0 differs from -0.0.
inline bool sameValue(float x, float y)
{
    return utils::floatHashBits(x) == utils::floatHashBits(y);
}
template <class V>
bool sameValue(const V& x, const V& y)
{
    return x == y;
}
} // namespace detail

// A primitive uniform value: one value of type V, printed as the record `Name`, declared in GLSL
// as `Glsl`.
template <class V, GLTypeName Name, GLTypeName Glsl>
struct GLValue {
    V value{};

    static constexpr std::string_view glslType{Glsl.text};

    friend bool operator==(const GLValue& x, const GLValue& y) { return detail::sameValue(x.value, y.value); }
    std::int32_t hashCode() const { return detail::valueHashCode(value); }
    std::string toString() const { return utils::RecordText(Name.text).field("value", value).str(); }
};

using GLBool = GLValue<bool, "GLBool", "bool">;
using GLFloat = GLValue<float, "GLFloat", "float">;
using GLVec2 = GLValue<math::Vec2F, "GLVec2", "vec2">;
using GLVec3 = GLValue<math::Vec3F, "GLVec3", "vec3">;
using GLVec4 = GLValue<math::Vec4F, "GLVec4", "vec4">;
// Uploaded as stored: column-major, untransposed.
using GLMat4 = GLValue<math::Mat4F, "GLMat4", "mat4">;

// One field of a GLSL struct: its name and its GLSL type.
struct GLField {
    std::string_view name;
    std::string_view glslType;
};

struct PointLight {
    GLVec3 position;
    GLFloat constant;
    GLFloat linear;
    GLFloat quadratic;
    GLVec3 ambient;
    GLVec3 diffuse;
    GLVec3 specular;

    static constexpr std::string_view glslType = "PointLight";

    // The fields in declaration order, as the GLSL struct declares them.
    static constexpr std::array<GLField, 7> fields = {{
        {"position", GLVec3::glslType},
        {"constant", GLFloat::glslType},
        {"linear", GLFloat::glslType},
        {"quadratic", GLFloat::glslType},
        {"ambient", GLVec3::glslType},
        {"diffuse", GLVec3::glslType},
        {"specular", GLVec3::glslType},
    }};

    friend bool operator==(const PointLight&, const PointLight&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

template <class T>
concept GLPrimitive = std::same_as<T, GLBool> || std::same_as<T, GLFloat> || std::same_as<T, GLVec2> ||
    std::same_as<T, GLVec3> || std::same_as<T, GLVec4> || std::same_as<T, GLMat4>;

// The structs a program can declare and upload.
template <class T>
concept GLStruct = std::same_as<T, PointLight>;

template <class T>
inline constexpr bool isGLType = GLPrimitive<T> || GLStruct<T>;

template <class T>
concept GLType = isGLType<T>;

// Three values of one uniform type, a GLSL array of length 3.
template <GLType T>
struct GLArray3 {
    using Element = T;

    std::array<T, 3> values;

    friend bool operator==(const GLArray3&, const GLArray3&) = default;
    std::string toString() const
    {
        return "GLArray3(values=[" + values[0].toString() + ", " + values[1].toString() + ", " + values[2].toString() +
            "])";
    }
};

template <GLType T>
inline constexpr bool isGLType<GLArray3<T>> = true;

// The GLSL type of a uniform value type: "bool", "PointLight", "PointLight[3]".
template <GLType T>
std::string printType()
{
    if constexpr (requires { typename T::Element; }) {
        return printType<typename T::Element>() + "[3]";
    } else {
        return std::string(T::glslType);
    }
}

} // namespace opengl
