// The surface-mask tool's per-instance record: the stroke in progress, the paint mode, the drag action
// and the brush position, kept in the map "SurfaceMaskProperties" of the instance's resettable data
// (created empty when absent), so a project opened in a new run of the host starts with none of them.
#pragma once

#include "components/EventContext.h"
#include "components/TrackerProvider.h"

#include "math/Vec.h"
#include "utils/Dynamic.h"

#include <memory>
#include <optional>
#include <string_view>

namespace framework::effect {
class PFEffect;
}

namespace components::masks {

// What a stroke with the left button does to the ignored faces.
enum class PaintMode { PAINT = 0, ERASE = 1 };
// What a drag does: paint or erase, or change the brush radius.
enum class DragAction { DEFAULT = 0, CHANGE_RADIUS = 1 };

// One stroke (or radius drag), from its click to its mouse up. The container's tracker collects the
// stroke's changes to the ignored faces; clearing the stored context terminates it.
struct HighlightingContext {
    std::shared_ptr<TrackerContainer> trackerContainer;
};

// "SURFACE_MASK": the surface-mask tool owns the instance's composition-window events.
extern const EventContext SURFACE_MASK_CONTEXT;

class SurfaceMaskProperties {
public:
    struct Companion {
        struct fields {
            static constexpr std::string_view context = "context";
            static constexpr std::string_view paintMode = "paintMode";
            static constexpr std::string_view dragAction = "dragAction";
            static constexpr std::string_view mousePositionX = "mousePositionX";
            static constexpr std::string_view mousePositionY = "mousePositionY";
            static constexpr std::string_view startRadiusBrush = "startRadiusBrush";
            static constexpr std::string_view startBrushPositionX = "startBrushPositionX";
            static constexpr std::string_view startBrushPositionY = "startBrushPositionY";
        };
    };

    // The view over the record map inside the instance's `resetableExtra`.
    SurfaceMaskProperties(::utils::Dynamic::Map map, ::utils::Dynamic::Map resetableExtra)
        : map_(std::move(map)), resetableExtra_(std::move(resetableExtra))
    {}

    // The stroke of this instance the stored handle names; none when none is stored, and none (with a
    // warning) when its handle is no longer live or is another instance's (copied instance data).
    std::shared_ptr<HighlightingContext> context() const;
    // Stores a handle of the new stroke; a stroke stored before is ended (its container terminated,
    // its handle released). None ends the stored stroke, if any, and stores null.
    void setContext(std::shared_ptr<HighlightingContext> context) const;

    // Stored 1 for PAINT and 0 for ERASE; any stored number but 1 reads ERASE, and so does none.
    PaintMode paintMode() const;
    void setPaintMode(PaintMode mode) const;
    // Stored as the ordinal; any stored number but 1 reads DEFAULT, and so does none.
    DragAction dragAction() const;
    void setDragAction(DragAction action) const;

    // The brush position in window pixels; none unless both coordinates hold a value.
    std::optional<math::Vec2F> mousePosition() const;
    void setMousePosition(std::optional<math::Vec2F> position) const;

    // A float entry of the record; 0 when absent.
    float floatOr0(std::string_view field) const;
    void setFloat(std::string_view field, float value) const;

private:
    ::utils::Dynamic::Map map_;
    ::utils::Dynamic::Map resetableExtra_;
};

// The record in an instance's resettable data, made when absent.
SurfaceMaskProperties surfaceMaskProperties(const ::utils::Dynamic::Map& resetableExtra);
// The record of the effect's instance.
SurfaceMaskProperties surfaceMaskProperties(framework::effect::PFEffect& effect);

} // namespace components::masks
