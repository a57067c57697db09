// The text form and hash code of PointLight.
#include "opengl/GLTypes.h"

#include "utils/RecordText.h"

namespace opengl {

// Starts from the position's hash and folds in the six other fields with hashStep, in a fixed
// order. Changing that order would change every hash.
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
    // Fields are written in declaration order, position first. This differs from the order used
    // for uniform upload.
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
