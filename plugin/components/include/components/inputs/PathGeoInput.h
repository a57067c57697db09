// The geometry input of a tracker that follows a model file: it asks the process-wide model-file
// cache for its path on every call and holds no geometry itself.
#pragma once

#include "corvane/wn/TrackerInputs.h"
#include "path/Path.h"

#include <optional>

namespace components::inputs {

class PathGeoInput final : public corvane::wn::GeoInput {
public:
    explicit PathGeoInput(std::optional<path::Path> path) : path_(std::move(path)) {}

    const std::optional<path::Path>& path() const { return path_; }

    // None without a path, and none when the file cannot be imported (nothing logged or stored, so
    // the next call tries again). Fatal failures pass through.
    std::optional<corvane::wn::Geo> geo() override;

private:
    std::optional<path::Path> path_;
};

} // namespace components::inputs
