// The tracked geometry written to a file the user chooses: OBJ, or FBX that can carry the track as
// the model's animation. Main thread, inside the command that reports the button's click; the dialogs
// are modal host scripts.
#pragma once

#include "components/TrackerProvider.h"

#include "corvane/wn/Geo.h"
#include "corvane/wn/SolidWatch.h"
#include "corvane/wn/Values.h"
#include "framework/EcwElements.h"
#include "path/Path.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework::effect {
class PFEffect;
}

namespace components::exports {

class ExportGeometry {
public:
    // True when the file was written; the animation is for FBX only.
    using WriteFunction = std::function<bool(const corvane::wn::Geo& geometry, const path::Path& path,
                                             const std::optional<corvane::wn::TrackAnimation>& animation)>;

    // By extension, in the order the dialogs list them: "obj", then "fbx".
    const std::vector<std::pair<std::string, WriteFunction>> writeFunctions;
    // The one extension whose files carry the track.
    const std::string trackExtension = "fbx";

    static const ExportGeometry& get();

    // Fills the "Export / Geometry" group: the hidden "Export track" box and the "Export to file"
    // button, whose handler keeps `provider`.
    std::function<void(framework::EcwTopic&)> layout(std::shared_ptr<TrackerProvider> provider) const;

    // The writer for exactly the path's extension (case matters), or none.
    const WriteFunction* getWriteFunction(const path::Path& path) const;
    // The path when it has a writer; otherwise, after the user agrees, the path with ".fbx" (track on)
    // or ".obj" appended; none when the user declines.
    std::optional<path::Path> checkAndFixPath(const path::Path& path, bool exportTrack) const;
    // Asks before replacing a file, writes (with the track when asked) and warns when the writer
    // fails. A path without a writer raises IllegalStateException "invalid path extension!".
    void safeWriteFile(framework::effect::PFEffect& effect, const corvane::wn::Geo& geometry, TrackerProvider& provider,
                       const path::Path& path, bool exportTrack) const;
    // Every tracked frame with its model matrix.
    static corvane::wn::TrackAnimation getTrackAnimation(corvane::wn::Tracker& tracker);

    // The click on "Export to file".
    void onExportClick(framework::effect::PFEffect& effect, TrackerProvider& provider) const;

private:
    ExportGeometry();

    std::vector<std::string> extensions() const;
};

} // namespace components::exports
