// GL error codes and their messages.
#include "opengl/GLErrors.h"

#include "opengl/GLEntryPoints.h"
#include "utils/RecordText.h"

namespace opengl {

std::string GLErrorStrings::toString() const
{
    return utils::RecordText("GLErrorStrings").field("name", name).field("description", description).str();
}

const std::map<std::int32_t, GLErrorStrings>& glErrors()
{
    // Built once, on first call; the keys are GL's error codes.
    static const std::map<std::int32_t, GLErrorStrings> errors = {
        {0x0500, {"GL_INVALID_ENUM", "An enumeration parameter is not a legal enumeration for that function."}},
        {0x0501, {"GL_INVALID_VALUE", "A value parameter is not a legal value for that function."}},
        {0x0502,
         {"GL_INVALID_OPERATION", "Set of state for a command is not legal for the parameters given to that command."}},
        {0x0505, {"GL_OUT_OF_MEMORY", "The memory cannot be allocated."}},
        {0x0506,
         {"GL_INVALID_FRAMEBUFFER_OPERATION",
          "Operation would attempt to read from or write/render to a framebuffer that is not complete."}},
    };
    return errors;
}

std::string errorMessage(std::int32_t code, std::string_view functionName)
{
    std::string message = "An OpenGL error occurred: ";
    message += functionName;
    message += " returned ";
    const auto& errors = glErrors();
    // Code 0x0502 from "glBindBuffer" gives "An OpenGL error occurred: glBindBuffer returned
    // GL_INVALID_OPERATION. Set of state …". Code 1283 is not listed and gives "… returned unknown
    // error 1283.", since to_string prints decimal.
    if (const auto known = errors.find(code); known != errors.end()) {
        message += known->second.name + ". " + known->second.description;
    } else {
        message += "unknown error " + std::to_string(code) + ".";
    }
    return message;
}

void toOpenGLException(std::string_view functionName)
{
    // glGetError returns one recorded code and clears it; any further code GL has recorded waits
    // for a later check.
    const glabi::GLenum code = glFunctions().glGetError();
    if (code != 0) {
        throw OpenGLException(errorMessage(static_cast<std::int32_t>(code), functionName));
    }
}

bool fromGLBoolToBoolean(std::int32_t value)
{
    // A query that yields 2 raises rather than reading as true.
    switch (value) {
    case 0:
        return false;
    case 1:
        return true;
    default:
        throw utils::IllegalStateException("Can't cast to Boolean.");
    }
}

} // namespace opengl
