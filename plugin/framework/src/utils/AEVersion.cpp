// Version conversion.
#include "framework/utils/AEVersion.h"

#include <string>

namespace utils {
namespace {

// Upper case as the root locale has it, as far as the stage names can tell: ASCII letters, and the
// long s (U+017F), whose upper case is S.
std::string upperCase(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else if (c == '\xC5' && i + 1 < text.size() && text[i + 1] == '\xBF') {
            out += 'S';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

ae::Version toAEVersion(const buildinfo::PluginVersion& version)
{
    const std::string stage = upperCase(version.stage);
    ae::Stage aeStage = ae::Stage::DEVELOPMENT;
    if (stage == "ALPHA") {
        aeStage = ae::Stage::ALPHA;
    } else if (stage == "BETA") {
        aeStage = ae::Stage::BETA;
    } else if (stage == "RELEASE") {
        aeStage = ae::Stage::RELEASE;
    }
    ae::Version result;
    result.major = version.major;
    result.minor = version.minor;
    result.bug = version.patch;
    result.stage = aeStage;
    result.build = 0;
    return result;
}

} // namespace utils
