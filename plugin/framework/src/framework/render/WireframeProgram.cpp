// The wireframe program's texts and holder.
#include "framework/render/WireframeProgram.h"

#include "ProgramHolder.h"
#include "utils/FloatText.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace framework {
namespace {

// The text without its blank first and last line and without the indentation its other lines share.
std::string trimIndent(const std::string& text)
{
    // getline drops each newline and gives no line after a final one: "\n    a\n      b\n" splits
    // into "", "    a" and "      b". The blank first line goes, the shared indent is 4, and the
    // result is "a\n  b".
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    const auto isBlank = [](const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; };
    // Only one blank line is taken off each end; any further blank lines stay as empty lines.
    if (!lines.empty() && isBlank(lines.front())) {
        lines.erase(lines.begin());
    }
    if (!lines.empty() && isBlank(lines.back())) {
        lines.pop_back();
    }
    // Blank lines don't count toward the indent; if every line is blank it stays npos, but then no
    // line is cut with it.
    std::size_t indent = std::string::npos;
    for (const std::string& line : lines) {
        if (!isBlank(line)) {
            indent = std::min(indent, line.find_first_not_of(" \t"));
        }
    }
    std::string trimmed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            trimmed += '\n';
        }
        // A blank line keeps its place as an empty line, so the line count is unchanged.
        if (!isBlank(lines[i])) {
            trimmed += lines[i].substr(indent);
        }
    }
    return trimmed;
}

} // namespace

// Only the geometry text goes through trimIndent; the vertex and fragment texts keep their leading
// newline and indent.
WireframeProgram::WireframeProgram()
{
    setTexts(buildVertexText(), buildFragmentText(), buildGeometryText());
}

// Besides the clip position, passes on the model-transformed position and normal for lighting and
// culling; the normal takes w = 0 so the model's translation doesn't move it, and it is normalised
// only in the fragment stage.
std::string WireframeProgram::buildVertexText() const
{
    const std::string& m = model.name();
    return "\n"
           "    #version 330 core\n" +
        matrixDeclarations("    ") +
        "    in vec3 vPos;\n"
        "    in vec3 vNorm;\n"
        "    out VertexData {\n"
        "        vec3 fPos;\n"
        "        vec3 fNorm;\n"
        "    } vs_out;\n"
        "\n"
        "    void main() {\n"
        "        gl_Position = " +
        clipPosition("vPos") +
        ";\n"
        "        vs_out.fPos = (" +
        m +
        " * vec4(vPos, 1.0)).xyz;\n"
        "        vs_out.fNorm = (" +
        m +
        " * vec4(vNorm, 0.0)).xyz;\n"
        "    }\n";
}

std::string WireframeProgram::buildFragmentText() const
{
    const std::string& c = color.name();
    const std::string& width = uLineWidth.name();
    // Antialiasing example: uLineWidth 3 gives featherWidth min(2.4, 2) = 2; a fragment 0.5 pixels
    // from lineCenter keeps its alpha, one 2 pixels away gets (3 − 2) / 2 = 0.5 of it, and one 3.5
    // away is discarded. With uLineWidth 1 the feather is 0.8, so 0.6 pixels away gives (1 − 0.6)
    // / 0.8 = 0.5.
    return "\n"
           "    #version 330 core\n"
           "    in VertexData {\n"
           "        vec3 fPos;\n"
           "        vec3 fNorm;\n"
           "    } fs_in;\n"
           "    out vec4 FragColor;\n"
           "    " +
        declare(color) + "\n    " + declare(lit) + "\n    " + declare(backfaceCulling) + "\n    " + declare(view) +
        "\n    " + define<opengl::PointLight>() + "\n    " + declare(pointLights) + "\n    " +
        declare(uLineWidth) +
        "\n"
        "    in vec2 lineCenter;\n"
        "\n"
        "    vec3 evaluatePointLight(PointLight light, vec3 normal, vec3 position) {\n"
        "        vec3 lightDir = normalize(light.position - position);\n"
        "        float diff = max(dot(normal, lightDir), 0.0);\n"
        "        float distance = length(light.position - position);\n"
        "        float attenuation = 1.0 / (light.constant + light.linear * distance\n"
        "            + light.quadratic * (distance * distance));\n"
        "        return attenuation * (light.ambient + light.diffuse * diff) * " +
        c +
        ".rgb;\n"
        "    }\n"
        "\n"
        "    // The share of the fragment the line covers: 1 near its centre line, falling to 0 over the\n"
        "    // outer feather of each long side; beyond the line the fragment is discarded.\n"
        "    float antialiasing() {\n"
        "        float d = distance(lineCenter, gl_FragCoord.xy);\n"
        "        float w = " +
        width +
        ";\n"
        "        float featherWidth = min(w * 0.8, 2.0);\n"
        "        if (d > w) {\n"
        "            discard;\n"
        "        }\n"
        "        if (d > w - featherWidth) {\n"
        "            return (w - d) / featherWidth;\n"
        "        }\n"
        "        return 1.0;\n"
        "    }\n"
        "\n"
        "    void main() {\n"
        "        if (" +
        backfaceCulling.name() +
        ") {\n"
        "            vec3 camNorm = (" +
        view.name() +
        " * vec4(fs_in.fNorm, 0.0)).xyz;\n"
        "            vec3 camPos = (" +
        view.name() +
        " * vec4(fs_in.fPos, 1.0)).xyz;\n"
        "            if (dot(camNorm, camPos) > 0.0) {\n"
        "                discard;\n"
        "            }\n"
        "        }\n"
        "        if (" +
        lit.name() +
        ") {\n"
        "            vec3 norm = normalize(fs_in.fNorm);\n"
        "            vec3 result = vec3(0.0);\n"
        "            for (int i = 0; i < " +
        std::to_string(lightCount) +
        "; i++) {\n"
        "                result += evaluatePointLight(" +
        pointLights.name() +
        "[i], norm, fs_in.fPos);\n"
        "            }\n"
        "            FragColor = vec4(result, " +
        c +
        ".a * antialiasing());\n"
        "        } else {\n"
        "            FragColor = vec4(" +
        c + ".rgb, " + c +
        ".a * antialiasing());\n"
        "        }\n"
        "    }\n";
}

// Each edge becomes a strip of four vertices: both sides of the first end, then of the second, moved
// uLineWidth pixels across the edge and capsFraction of that along it. Every vertex is emitted in
// normalised device coordinates (w = 1), so lineCenter, the nearest point of the extended centre
// line, interpolates linearly across the window.
//
// An end behind the eye (w <= 0) has no window position: dividing by its w would point the quad to
// the mirrored side of the window. The edge is first cut to where it is in front of the eye and
// within a guard band of four times the view around it, so the cut end keeps a window position small
// enough to interpolate to the pixel; the view itself is never cut, and GL clips the rest. An edge
// wholly outside, or whose ends meet on screen, has no direction and emits nothing.
std::string WireframeProgram::buildGeometryText() const
{
    // clipToPlane example: distances a = 2 and b = −2 cut t1 to 2 / (2 + 2) = 0.5, the edge's
    // midpoint. guardDistances gives 4w − x, 4w + x, 4w − y and 4w + y, all non-negative exactly
    // when |x| and |y| are within 4w; the eye plane uses w − minW. The clip position, fPos and
    // fNorm of a cut end are mixed at the same t, and max_vertices = 4 matches the four emitted
    // corners.
    const std::string& viewPort = uViewPort.name();
    // Window coordinates are 0.5 · (ndc + 1) · viewport, so ndc x 0 in a 1920-pixel view is pixel
    // 960, and toNdc = 2 / viewport turns pixel offsets back, 3 pixels being 0.003125 there. n is
    // l turned a quarter in the window plane; the corners go −n, +n at the first end, then −n, +n
    // at the second, so the strip's two triangles cover the quad. Each side lies uLineWidth pixels
    // from the centre line, so the quad is twice uLineWidth wide, matching the fragment stage's
    // discard past d > w.
    return trimIndent(
        "\n"
        "    #version 330 core\n"
        "    layout (lines) in;\n"
        "    layout (triangle_strip, max_vertices = 4) out;\n"
        "    in VertexData {\n"
        "        vec3 fPos;\n"
        "        vec3 fNorm;\n"
        "    } gs_in[];\n"
        "    out VertexData {\n"
        "        vec3 fPos;\n"
        "        vec3 fNorm;\n"
        "    } gs_out;\n"
        "    out vec2 lineCenter;\n"
        "    " +
        declare(uViewPort) + "\n    " + declare(uLineWidth) +
        "\n"
        "\n"
        "    const float minW = 1e-6;\n"
        "    const float guardBand = 4.0;\n"
        "\n"
        "    // Narrows [t0, t1] along the edge to where a plane's distance, a at the first end and b\n"
        "    // at the second, is not negative; false when the edge lies wholly behind the plane.\n"
        "    bool clipToPlane(float a, float b, inout float t0, inout float t1) {\n"
        "        if (a < 0.0 && b < 0.0) {\n"
        "            return false;\n"
        "        }\n"
        "        if (a < 0.0) {\n"
        "            t0 = max(t0, a / (a - b));\n"
        "        } else if (b < 0.0) {\n"
        "            t1 = min(t1, a / (a - b));\n"
        "        }\n"
        "        return true;\n"
        "    }\n"
        "\n"
        "    vec4 guardDistances(vec4 p) {\n"
        "        return vec4(guardBand * p.w) + vec4(-p.x, p.x, -p.y, p.y);\n"
        "    }\n"
        "\n"
        "    void emitCorner(vec4 position, vec2 center, vec3 fPos, vec3 fNorm) {\n"
        "        gl_Position = position;\n"
        "        lineCenter = center;\n"
        "        gs_out.fPos = fPos;\n"
        "        gs_out.fNorm = fNorm;\n"
        "        EmitVertex();\n"
        "    }\n"
        "\n"
        "    void main() {\n"
        "        vec4 clip0 = gl_in[0].gl_Position;\n"
        "        vec4 clip1 = gl_in[1].gl_Position;\n"
        "        vec4 g0 = guardDistances(clip0);\n"
        "        vec4 g1 = guardDistances(clip1);\n"
        "        float t0 = 0.0;\n"
        "        float t1 = 1.0;\n"
        "        if (!clipToPlane(clip0.w - minW, clip1.w - minW, t0, t1)\n"
        "            || !clipToPlane(g0.x, g1.x, t0, t1) || !clipToPlane(g0.y, g1.y, t0, t1)\n"
        "            || !clipToPlane(g0.z, g1.z, t0, t1) || !clipToPlane(g0.w, g1.w, t0, t1)\n"
        "            || t0 >= t1) {\n"
        "            return;\n"
        "        }\n"
        "        vec4 c0 = t0 > 0.0 ? mix(clip0, clip1, t0) : clip0;\n"
        "        vec4 c1 = t1 < 1.0 ? mix(clip0, clip1, t1) : clip1;\n"
        "        vec3 fPos0 = t0 > 0.0 ? mix(gs_in[0].fPos, gs_in[1].fPos, t0) : gs_in[0].fPos;\n"
        "        vec3 fPos1 = t1 < 1.0 ? mix(gs_in[0].fPos, gs_in[1].fPos, t1) : gs_in[1].fPos;\n"
        "        vec3 fNorm0 = t0 > 0.0 ? mix(gs_in[0].fNorm, gs_in[1].fNorm, t0) : gs_in[0].fNorm;\n"
        "        vec3 fNorm1 = t1 < 1.0 ? mix(gs_in[0].fNorm, gs_in[1].fNorm, t1) : gs_in[1].fNorm;\n"
        "\n"
        "        vec2 vp = " +
        viewPort +
        ";\n"
        "        vec3 ndc0 = c0.xyz / c0.w;\n"
        "        vec3 ndc1 = c1.xyz / c1.w;\n"
        "        vec3 win0 = 0.5 * (ndc0 + vec3(1.0)) * vec3(vp, 1.0);\n"
        "        vec3 win1 = 0.5 * (ndc1 + vec3(1.0)) * vec3(vp, 1.0);\n"
        "        if (win0.xy == win1.xy) {\n"
        "            return;\n"
        "        }\n"
        "        vec3 l = normalize(win1 - win0);\n"
        "        vec3 n = vec3(normalize(vec2(l.y, -l.x)), 0.0);\n"
        "        float w = " +
        uLineWidth.name() +
        ";\n"
        "        float capsWidth = w * " +
        utils::floatToText(capsFraction) +
        ";\n"
        "        vec3 toNdc = 2.0 / vec3(vp, 1.0);\n"
        "        vec2 center0 = win0.xy - l.xy * capsWidth;\n"
        "        vec2 center1 = win1.xy + l.xy * capsWidth;\n"
        "        emitCorner(vec4(ndc0 + (-n * w - l * capsWidth) * toNdc, 1.0), center0, fPos0, fNorm0);\n"
        "        emitCorner(vec4(ndc0 + (n * w - l * capsWidth) * toNdc, 1.0), center0, fPos0, fNorm0);\n"
        "        emitCorner(vec4(ndc1 + (-n * w + l * capsWidth) * toNdc, 1.0), center1, fPos1, fNorm1);\n"
        "        emitCorner(vec4(ndc1 + (n * w + l * capsWidth) * toNdc, 1.0), center1, fPos1, fNorm1);\n"
        "        EndPrimitive();\n"
        "    }\n");
}

// Each call returns the same holder; its first use() builds the program, texts included, and
// compiles it.
utils::ReferenceCounterResource<std::shared_ptr<WireframeProgram>>& wireframeProgram()
{
    return detail::programHolder<WireframeProgram>();
}

} // namespace framework
