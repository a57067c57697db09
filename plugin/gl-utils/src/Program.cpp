// Compiling, linking and deleting programs, struct declarations and uniform uploads.
#include "opengl/Program.h"

#include "log/Logger.h"
#include "opengl/GL.h"
#include "opengl/GLErrors.h"
#include "utils/Exceptions.h"

#include <cctype>
#include <vector>

namespace opengl {
namespace {

std::string upperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

std::string shaderInfoLog(ShaderID shader)
{
    std::int32_t length = 0;
    gl.GetShaderiv(shader, ShaderParam::InfoLogLength, &length);
    return gl.GetShaderInfoLog(shader, length);
}

std::string programInfoLog(ProgramID program)
{
    std::int32_t length = 0;
    gl.GetProgramiv(program, ProgramParam::InfoLogLength, &length);
    return gl.GetProgramInfoLog(program, length);
}

// Creates and compiles one shader; `made` learns its name as soon as it exists. A shader that does
// not compile is logged and returned all the same.
ShaderID compileShader(const std::string& source, ShaderType type, std::vector<ShaderID>& made)
{
    const ShaderID shader = gl.CreateShader(type);
    made.push_back(shader);
    gl.ShaderSource(shader, {source});
    gl.CompileShader(shader);
    std::int32_t status = 0;
    gl.GetShaderiv(shader, ShaderParam::CompileStatus, &status);
    if (!fromGLBoolToBoolean(status)) {
        Program::logger().error([&] {
            return "ERROR::SHADER::" + upperCase(toString(type)) + "::COMPILATION_FAILED\n " + shaderInfoLog(shader);
        });
    }
    return shader;
}

// After a failed GL call inside compile: deletes the program (which detaches its shaders), then the
// shaders. Each deletion is tried on its own; their failures are logged by the calls and dropped, so
// the original failure is the one that goes on.
void deleteAfterFailure(const std::optional<ProgramID>& program, const std::vector<ShaderID>& shaders)
{
    const auto attempt = [](auto&& call) {
        try {
            call();
        } catch (...) {}
    };
    if (program) {
        attempt([&] { gl.DeleteProgram(*program); });
    }
    for (const ShaderID shader : shaders) {
        attempt([&] { gl.DeleteShader(shader); });
    }
}

} // namespace

namespace detail {

void uploadUniform(ProgramID program, const std::string& name, const GLBool& value)
{
    gl.Uniform1i(gl.GetUniformLocation(program, name), value.value ? 1 : 0);
}

void uploadUniform(ProgramID program, const std::string& name, const GLFloat& value)
{
    gl.Uniform1f(gl.GetUniformLocation(program, name), value.value);
}

void uploadUniform(ProgramID program, const std::string& name, const GLVec2& value)
{
    gl.Uniform2f(gl.GetUniformLocation(program, name), value.value);
}

void uploadUniform(ProgramID program, const std::string& name, const GLVec3& value)
{
    gl.Uniform3f(gl.GetUniformLocation(program, name), value.value);
}

void uploadUniform(ProgramID program, const std::string& name, const GLVec4& value)
{
    gl.Uniform4f(gl.GetUniformLocation(program, name), value.value);
}

void uploadUniform(ProgramID program, const std::string& name, const GLMat4& value)
{
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, name), false, {value.value});
}

// Field by field, the vectors first: the order programs have always uploaded lights in.
void uploadUniform(ProgramID program, const std::string& name, const PointLight& value)
{
    uploadUniform(program, name + ".position", value.position);
    uploadUniform(program, name + ".ambient", value.ambient);
    uploadUniform(program, name + ".diffuse", value.diffuse);
    uploadUniform(program, name + ".specular", value.specular);
    uploadUniform(program, name + ".constant", value.constant);
    uploadUniform(program, name + ".linear", value.linear);
    uploadUniform(program, name + ".quadratic", value.quadratic);
}

ProgramID compiledProgramId(const Program& program)
{
    if (!program.programId()) {
        throw utils::NullReferenceException("The program has no programId: compile has not run.");
    }
    return *program.programId();
}

} // namespace detail

const logging::Logger& Program::logger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.opengl.Program.Companion");
    return logger;
}

void Program::compile()
{
    std::vector<ShaderID> made;
    std::optional<ProgramID> program;
    try {
        const ShaderID vertex = compileShader(vertexShaderText(), ShaderType::Vertex, made);
        const ShaderID fragment = compileShader(fragmentShaderText(), ShaderType::Fragment, made);
        std::optional<ShaderID> geometry;
        if (const std::optional<std::string> text = geometryShaderText()) {
            geometry = compileShader(*text, ShaderType::Geometry, made);
        }
        program = gl.CreateProgram();

        gl.AttachShader(*program, vertex);
        if (geometry) {
            gl.AttachShader(*program, *geometry);
        }
        gl.AttachShader(*program, fragment);
        gl.LinkProgram(*program);
        std::int32_t status = 0;
        gl.GetProgramiv(*program, ProgramParam::LinkStatus, &status);
        if (!fromGLBoolToBoolean(status)) {
            logger().error([&] { return "PROGRAM LINK ERROR\n " + programInfoLog(*program); });
        }

        gl.DetachShader(*program, vertex);
        gl.DetachShader(*program, fragment);
        if (geometry) {
            gl.DetachShader(*program, *geometry);
        }
        // Vertex, fragment, geometry: the order they were made in.
        while (!made.empty()) {
            gl.DeleteShader(made.front());
            made.erase(made.begin());
        }
    } catch (...) {
        deleteAfterFailure(program, made);
        throw;
    }
    programId_ = program;
}

void Program::deleteProgram() const
{
    gl.DeleteProgram(detail::compiledProgramId(*this));
}

std::string Program::defineStruct(std::string_view name, std::span<const GLField> fields)
{
    // Only the first field is indented, and an empty line stands before the closing brace.
    std::string text = "struct " + std::string(name) + " {\n    ";
    for (const GLField& field : fields) {
        text += field.glslType;
        text += ' ';
        text += field.name;
        text += ";\n";
    }
    return text + "\n};";
}

} // namespace opengl
