// The analysis record parameter's values and their flat text.
#include "solidwatch/components/analysis/AnalysisArbitraryParamHandler.h"

#include "utils/Exceptions.h"
#include "utils/NumberText.h"

#include <string>
#include <vector>

namespace solidwatch::components::analysis {
namespace {

constexpr std::size_t stateWords = 4;

} // namespace

AnalysisArbitraryParamHandler::Value AnalysisArbitraryParamHandler::deserialize(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    // Only the first four blanks split: the fifth part, blanks and all, is the path. The words are
    // read in order before the path is looked for.
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (parts.size() < stateWords) {
        const std::size_t blank = rest.find(' ');
        if (blank == std::string_view::npos) {
            break;
        }
        parts.push_back(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
    }
    parts.push_back(rest);
    const auto part = [&parts](std::size_t index) {
        if (index >= parts.size()) {
            throw utils::IndexOutOfBoundsException("Index " + std::to_string(index) + " out of bounds for length " +
                                                   std::to_string(parts.size()));
        }
        return parts[index];
    };
    State state;
    for (std::size_t i = 0; i < stateWords; ++i) {
        state.state[i] = utils::parseInt(part(i));
    }
    // An empty path names no analysis file; taken as one it would read as the current folder.
    const std::string_view pathText = part(stateWords);
    if (pathText.empty()) {
        return std::nullopt;
    }
    return Analysis{state, path::toPath(pathText)};
}

std::string AnalysisArbitraryParamHandler::serialize(const Value& value)
{
    if (!value) {
        return {};
    }
    std::string text;
    for (const std::int32_t word : value->state.state) {
        text += std::to_string(word);
        text += ' ';
    }
    return text + value->path.text();
}

} // namespace solidwatch::components::analysis
