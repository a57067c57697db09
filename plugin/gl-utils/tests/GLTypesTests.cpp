// The uniform value types as text: GLSL types, uniform and struct declarations, and the records' own
// text, equality and hashing. Which types exist is settled at compile time.
#include "TestPrograms.h"

#include "opengl/GLBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

namespace {

using namespace opengl;

// Outside the closed set: no uniform, no GLSL type, no buffer upload, no reading a uniform back.
static_assert(!GLType<math::Vec3F> && !GLType<float> && !GLType<GLArray3<GLFloat>*>);
// Arrays of three struct values or of matrices are in the set, while a pointer to an array is not.
static_assert(GLType<GLArray3<PointLight>> && GLType<GLArray3<GLMat4>>);
// A uniform handle must not convert implicitly to the value it names.
static_assert(!std::is_convertible_v<const Program::Uniform<GLFloat>&, GLFloat>);
// True only when setData accepts the vector with StaticDraw. It is checked at compile time only.
template <class Values>
concept Uploadable = requires(const GLBuffer::Access& access, const Values& values)
{
    access.setData(values, GLMemoryType::StaticDraw);
};
static_assert(Uploadable<std::vector<float>> && Uploadable<std::vector<std::uint32_t>>);
// The element type must match exactly: double and signed 32-bit vectors are refused.
static_assert(!Uploadable<std::vector<double>> && !Uploadable<std::vector<std::int32_t>>);

TEST(GLTypes, PrintTheirGLSLTypes)
{
    const std::pair<std::string, std::string> rows[] = {
        {printType<GLBool>(), "bool"},
        {printType<GLFloat>(), "float"},
        {printType<GLVec2>(), "vec2"},
        {printType<GLVec3>(), "vec3"},
        {printType<GLVec4>(), "vec4"},
        {printType<GLMat4>(), "mat4"},
        {printType<PointLight>(), "PointLight"},
        {printType<GLArray3<GLFloat>>(), "float[3]"},
        {printType<GLArray3<PointLight>>(), "PointLight[3]"},
    };
    // Each printed GLSL type is compared with its expected text, one row at a time.
    for (const auto& [printed, expected] : rows) {
        EXPECT_EQ(printed, expected);
    }
}

TEST(GLTypes, UniformsDeclareThemselvesByTypeAndName)
{
    const gltest::LitProgram program;
    EXPECT_EQ(Program::declare(program.color), "uniform vec4 color;");
    // An array uniform is declared as "PointLight[3]", with the size on the type rather than on
    // the name.
    EXPECT_EQ(Program::declare(program.pointLights), "uniform PointLight[3] pointLights;");
}

TEST(GLTypes, PointLightIsDefinedInTenLinesWithOnlyTheFirstFieldIndented)
{
    // The text must match exactly: only the first field is indented, and an empty line comes
    // before the closing "};".
    EXPECT_EQ(Program::define<PointLight>(),
              "struct PointLight {\n"
              "    vec3 position;\n"
              "float constant;\n"
              "float linear;\n"
              "float quadratic;\n"
              "vec3 ambient;\n"
              "vec3 diffuse;\n"
              "vec3 specular;\n"
              "\n"
              "};");
}

// Seven fields in declaration order, each changed by exactly one entry of the table in the
// equality test.
PointLight sampleLight()
{
    return {GLVec3{{1, 2, 3}},          GLFloat{1},       GLFloat{0.5f}, GLFloat{0.25f}, GLVec3{{0, 0, 0}},
            GLVec3{{0.2f, 0.6f, 2.0f}}, GLVec3{{1, 1, 1}}};
}

TEST(PointLight, PrintsItsFieldsAsRecordsInDeclarationOrder)
{
    EXPECT_EQ(sampleLight().toString(),
              "PointLight(position=GLVec3(value=Vec3F(a=[1.0, 2.0, 3.0])), constant=GLFloat(value=1.0), "
              "linear=GLFloat(value=0.5), quadratic=GLFloat(value=0.25), ambient=GLVec3(value=Vec3F(a=[0.0, 0.0, "
              "0.0])), diffuse=GLVec3(value=Vec3F(a=[0.2, 0.6, 2.0])), specular=GLVec3(value=Vec3F(a=[1.0, 1.0, "
              "1.0])))");
    EXPECT_EQ(GLBool{true}.toString(), "GLBool(value=true)");
    // A negative zero prints as "-0.0", so the sign of zero shows in the text.
    EXPECT_EQ((GLArray3<GLFloat>{{GLFloat{1}, GLFloat{-0.0f}, GLFloat{2.5f}}}.toString()),
              "GLArray3(values=[GLFloat(value=1.0), GLFloat(value=-0.0), GLFloat(value=2.5)])");
}

TEST(PointLight, IsEqualAndHashedOverEveryField)
{
    const PointLight light = sampleLight();
    EXPECT_EQ(light, sampleLight());
    EXPECT_EQ(light.hashCode(), sampleLight().hashCode());
    // Seven changes, one per field. The quadratic change replaces 0.25 with -0.0.
    const std::function<void(PointLight&)> changes[] = {
        [](PointLight& l) { l.position.value.a[2] = 4; },   [](PointLight& l) { l.constant.value = -1; },
        [](PointLight& l) { l.linear.value = 0.75f; },      [](PointLight& l) { l.quadratic.value = -0.0f; },
        [](PointLight& l) { l.ambient.value.a[0] = 0.1f; }, [](PointLight& l) { l.diffuse.value.a[1] = 0.5f; },
        [](PointLight& l) { l.specular.value.a[2] = 0; },
    };
    // Each change is applied to a fresh copy, so exactly one field differs from light.
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        PointLight changed = light;
        changes[i](changed);
        EXPECT_NE(changed, light) << "field " << i;
        // For these values the hash must also change, so every field has to take part in hashing.
        EXPECT_NE(changed.hashCode(), light.hashCode()) << "field " << i;
    }
}

} // namespace
