// The value types of uniforms: each knows its GLSL type, and a program's uniform of that type uploads
// it with one GL call per primitive leaf (Program.h). The set is closed at compile time: GLType admits
// the six primitives, the struct PointLight, and GLArray3 of any of them, and nothing else.
#pragma once

#include "math/Mat4F.h"
#include "math/Vec.h"
#include "utils/HashCode.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace opengl {

struct GLBool {
    bool value = false;

    static constexpr std::string_view glslType = "bool";

    friend bool operator==(const GLBool&, const GLBool&) = default;
    std::int32_t hashCode() const { return value ? 1231 : 1237; }
    std::string toString() const;
};

struct GLFloat {
    float value = 0;

    static constexpr std::string_view glslType = "float";

    // Bit patterns, as the vectors compare: NaN equals NaN, 0.0 differs from -0.0.
    friend bool operator==(const GLFloat& x, const GLFloat& y)
    {
        return utils::floatHashBits(x.value) == utils::floatHashBits(y.value);
    }
    std::int32_t hashCode() const { return utils::floatHashBits(value); }
    std::string toString() const;
};

struct GLVec2 {
    math::Vec2F value;

    static constexpr std::string_view glslType = "vec2";

    friend bool operator==(const GLVec2&, const GLVec2&) = default;
    std::int32_t hashCode() const { return value.hashCode(); }
    std::string toString() const;
};

struct GLVec3 {
    math::Vec3F value;

    static constexpr std::string_view glslType = "vec3";

    friend bool operator==(const GLVec3&, const GLVec3&) = default;
    std::int32_t hashCode() const { return value.hashCode(); }
    std::string toString() const;
};

struct GLVec4 {
    math::Vec4F value;

    static constexpr std::string_view glslType = "vec4";

    friend bool operator==(const GLVec4&, const GLVec4&) = default;
    std::int32_t hashCode() const { return value.hashCode(); }
    std::string toString() const;
};

// Uploaded as stored: column-major, untransposed.
struct GLMat4 {
    math::Mat4F value;

    static constexpr std::string_view glslType = "mat4";

    friend bool operator==(const GLMat4&, const GLMat4&) = default;
    std::int32_t hashCode() const { return value.hashCode(); }
    std::string toString() const;
};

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
