// Pins of a whole clip: one surface point per pin, and per-frame data (an own image position, an
// enabled flag) only on the frames where the user placed, moved, toggled or fixed the pin; on every
// other frame a pin sits where its surface point projects. Callers check frames and indices.
#pragma once

#include "wn/Pin.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace wn::detail {

class AnimatedPinsStorage {
public:
    // Maps a surface point to its image position on the frame in question.
    using ProjectorFn = std::function<glm::vec2(geo::SurfacePoint const&)>;

    struct AnimatedPin {
        struct FrameData {
            // Declared constructors: clang cannot default-make a nested type by its member
            // initializers before the enclosing class is complete, as reading the frame map asks.
            FrameData() noexcept {}
            FrameData(std::optional<glm::vec2> pos, bool on) noexcept : imgPos(pos), enabled(on) {}

            // Empty: the pin follows its surface point on this frame.
            std::optional<glm::vec2> imgPos;
            bool enabled = true;

            void setImgPos(std::optional<glm::vec2> const& pos) { imgPos = pos; }
            void setEnabled(bool on) { enabled = on; }

            bool operator==(FrameData const&) const = default;
        };

        geo::SurfacePoint surfacePoint;
        std::map<int, FrameData> frames;

        bool operator==(AnimatedPin const&) const = default;
    };

    AnimatedPinsStorage() = default;

    std::size_t pinsCount() const { return pins.size(); }
    // Pin i as seen on the frame: its own position and flag there, else its projection, enabled.
    Pin pin(int frame, std::size_t i, ProjectorFn const& projector) const;

    // A new pin with frame data on `frame` holding the pin's position and flag.
    void addPin(int frame, Pin const& pin);
    void movePin(int frame, std::size_t i, glm::vec2 const& pos);
    void pinEnable(int frame, std::size_t i, bool enabled);
    // Disables every pin concerned unless all are disabled on the frame, then enables them all.
    void togglePins(int frame);
    void togglePins(int frame, std::vector<std::size_t> const& indices);
    // Removes pin i from every frame; later pins move down by one.
    void removePin(std::size_t i);
    void removePins();
    void clear() { removePins(); }
    // Forgets every pin's data on the frame.
    void removePinsKeys(int frame);
    // Pins with an own position on the frame follow their surface points there again.
    void springPinsBack(int frame);
    // Pins without an own position on the frame get their projection as one.
    void fixate(int frame, ProjectorFn const& projector);
    // Every pin gets its projection as own position on the frame, replacing any.
    void updateImgPoses(int frame, ProjectorFn const& projector);

    // Whether `keyedPins` lists exactly the frames each pin has data on, with no empty set.
    bool keyedPinsAgree() const;

    bool operator==(AnimatedPinsStorage const&) const = default;

    std::vector<AnimatedPin> pins;
    // Per frame, the indices of the pins that have data on that frame.
    std::map<int, std::set<std::uint64_t>> keyedPins;

private:
    AnimatedPin::FrameData& frameData(int frame, std::size_t i);
};

} // namespace wn::detail
