// Text forms and hash codes of the uniform value types.
#include "opengl/GLTypes.h"

#include "utils/RecordText.h"

namespace opengl {

std::string GLBool::toString() const
{
    return utils::RecordText("GLBool").field("value", value).str();
}

std::string GLFloat::toString() const
{
    return utils::RecordText("GLFloat").field("value", value).str();
}

std::string GLVec2::toString() const
{
    return utils::RecordText("GLVec2").field("value", value).str();
}

std::string GLVec3::toString() const
{
    return utils::RecordText("GLVec3").field("value", value).str();
}

std::string GLVec4::toString() const
{
    return utils::RecordText("GLVec4").field("value", value).str();
}

std::string GLMat4::toString() const
{
    return utils::RecordText("GLMat4").field("value", value).str();
}

std::int32_t PointLight::hashCode() const
{
    std::int32_t h = position.hashCode();
    for (const std::int32_t field : {constant.hashCode(), linear.hashCode(), quadratic.hashCode(), ambient.hashCode(),
                                     diffuse.hashCode(), specular.hashCode()}) {
        h = utils::hashStep(h, field);
    }
    return h;
}

std::string PointLight::toString() const
{
    return utils::RecordText("PointLight")
        .field("position", position)
        .field("constant", constant)
        .field("linear", linear)
        .field("quadratic", quadratic)
        .field("ambient", ambient)
        .field("diffuse", diffuse)
        .field("specular", specular)
        .str();
}

} // namespace opengl
