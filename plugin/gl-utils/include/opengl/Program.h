// The base of every GLSL program of the plug-in. A concrete program gives its shader texts and
// declares its uniforms as Uniform members; the base compiles and links the texts into one GL
// program, deletes it on request, and writes the GLSL declarations of uniforms and structs.
//
// compile, deleteProgram and uniform assignments make GL calls: on the context's thread, inside
// OpenGLContext::with. declare, define and printType only build text.
#pragma once

#include "opengl/GLNames.h"
#include "opengl/GLTypes.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace logging {
class Logger;
}

namespace opengl {

class Program;

namespace detail {
// One GL upload per primitive leaf: the leaf's location by its GLSL name, then the value's call.
void uploadUniform(ProgramID program, const std::string& name, const GLBool& value);
void uploadUniform(ProgramID program, const std::string& name, const GLFloat& value);
void uploadUniform(ProgramID program, const std::string& name, const GLVec2& value);
void uploadUniform(ProgramID program, const std::string& name, const GLVec3& value);
void uploadUniform(ProgramID program, const std::string& name, const GLVec4& value);
void uploadUniform(ProgramID program, const std::string& name, const GLMat4& value);
void uploadUniform(ProgramID program, const std::string& name, const PointLight& value);

template <GLType T>
void uploadUniform(ProgramID program, const std::string& name, const GLArray3<T>& value)
{
    for (std::size_t i = 0; i < value.values.size(); ++i) {
        uploadUniform(program, name + "[" + std::to_string(i) + "]", value.values[i]);
    }
}

// The program's name; fails with utils::NullReferenceException when compile has not run.
ProgramID compiledProgramId(const Program& program);
} // namespace detail

class Program {
public:
    // A uniform of the program, named as in its GLSL. It keeps no value and cannot be read: assigning
    // uploads at once to the program in use, so the owner makes this program current first (a name
    // the linked program does not use gets location -1, which GL ignores).
    template <GLType T>
    class Uniform {
    public:
        Uniform(const Program& program, std::string name) : program_(program), name_(std::move(name)) {}
        Uniform(const Uniform&) = delete;
        Uniform& operator=(const Uniform&) = delete;

        const std::string& name() const { return name_; }

        // Fails with utils::NullReferenceException before any GL call when compile has not run.
        void operator=(const T& value) const
        {
            detail::uploadUniform(detail::compiledProgramId(program_), name_, value);
        }

    private:
        const Program& program_;
        std::string name_;
    };

    Program() = default;
    virtual ~Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    virtual std::string fragmentShaderText() const = 0;
    // None when the program has no geometry stage.
    virtual std::optional<std::string> geometryShaderText() const = 0;
    virtual std::string vertexShaderText() const = 0;

    // Absent until compile has run.
    const std::optional<ProgramID>& programId() const { return programId_; }

    // Compiles the vertex, fragment and (when given) geometry texts, links them into a new program
    // and deletes the shaders. Compile and link failures are logged, not raised, and programId is set
    // regardless. A failing GL call deletes what was made so far and passes its failure on, with
    // programId unchanged.
    void compile();

    // Deletes the GL program; fails with utils::NullReferenceException before any GL call when
    // compile has not run. programId stays as it was.
    void deleteProgram() const;

    // "uniform <GLSL type> <name>;".
    template <GLType T>
    static std::string declare(const Uniform<T>& uniform)
    {
        return "uniform " + printType<T>() + " " + uniform.name() + ";";
    }

    // The GLSL declaration of a struct type.
    template <GLStruct S>
    static std::string define()
    {
        return defineStruct(S::glslType, S::fields);
    }

    // Tag "io.corvane.opengl.Program.Companion".
    static const logging::Logger& logger();

private:
    static std::string defineStruct(std::string_view name, std::span<const GLField> fields);

    std::optional<ProgramID> programId_;
};

} // namespace opengl
