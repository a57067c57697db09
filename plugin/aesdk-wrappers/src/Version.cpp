// Text and hash of host versions.
#include "ae/Version.h"

#include "utils/Exceptions.h"
#include "utils/RecordText.h"

namespace ae {

// Maps each of the four stages to its name. A value outside them leaves the switch and reaches
// utils::invalidEnum.
std::string toString(Stage stage)
{
    switch (stage) {
    case Stage::DEVELOPMENT:
        return "DEVELOPMENT";
    case Stage::ALPHA:
        return "ALPHA";
    case Stage::BETA:
        return "BETA";
    case Stage::RELEASE:
        return "RELEASE";
    }
    utils::invalidEnum();
}

std::int32_t Version::hashCode() const
{
    using utils::hashStep;
    // Folds the fields in a fixed order: major, minor, bug, stage, build. Reordering the calls
    // changes every hash.
    return hashStep(hashStep(hashStep(hashStep(major, minor), bug), static_cast<std::int32_t>(stage)), build);
}

std::string Version::toString() const
{
    return utils::RecordText("Version")
        .field("major", major)
        .field("minor", minor)
        .field("bug", bug)
        .field("stage", ae::toString(stage))
        .field("build", build)
        .str();
}

} // namespace ae
