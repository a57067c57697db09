// The pin tool's per-instance record: the drag in progress and the mouse position of the previous
// click or drag step, kept in the map "StudmarkContext" of the instance's resettable data (created
// empty when absent). The drag itself is a live object reached through an object handle; the map holds
// only its number.
#pragma once

#include "components/TrackerProvider.h"

#include "framework/utils/EventCoords.h"
#include "utils/Dynamic.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace framework::effect {
class PFEffect;
}

namespace components::studmark {

// One pin drag, from the click that starts it to the release.
struct StudmarkContext {
    std::uint64_t pinIndex = 0;
    // Restored from "State" at the click; carries every change of the drag. Owned by the context:
    // clearing the stored context terminates it.
    std::shared_ptr<TrackerContainer> trackerContainer;
    // Pixels: the tracker's focal length at the click frame when it is being estimated, else 0.
    float clickFocalLength = 0.0f;
};

class StudmarkProperties {
public:
    struct Companion {
        struct fields {
            static constexpr std::string_view context = "context";
            struct prevScreenMouseCoords {
                static constexpr std::string_view x = "prevScreenMouseCoordsX";
                static constexpr std::string_view y = "prevScreenMouseCoordsY";
            };
        };
    };

    // The view over the record map inside the instance's `resetableExtra`.
    StudmarkProperties(::utils::Dynamic::Map map, ::utils::Dynamic::Map resetableExtra)
        : map_(std::move(map)), resetableExtra_(std::move(resetableExtra))
    {}

    // The live drag of this instance the stored handle names; none when no handle is stored, and none
    // (with a warning) when the stored handle is no longer live or is another instance's: the number
    // came with copied instance data (a duplicated effect).
    std::shared_ptr<StudmarkContext> context() const;
    // Stores a handle of the new context. A context stored before is ended first: its container is
    // terminated and its handle released (a drag whose last event never came). None stores null.
    void setContext(std::shared_ptr<StudmarkContext> context) const;

    // Each missing coordinate reads 0.
    ::utils::ScreenCoords prevMouseCoords() const;
    void setPrevMouseCoords(const ::utils::ScreenCoords& coords) const;

private:
    ::utils::Dynamic::Map map_;
    ::utils::Dynamic::Map resetableExtra_;
};

// The record in an instance's resettable data, made when absent.
StudmarkProperties studmarkProperties(const ::utils::Dynamic::Map& resetableExtra);
// The record of the effect's instance.
StudmarkProperties studmarkProperties(framework::effect::PFEffect& effect);

} // namespace components::studmark
