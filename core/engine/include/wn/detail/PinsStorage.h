// Pins kept independently per frame, as the face fitter keeps them on its keyframes. Callers check
// frames and indices; the storage checks nothing.
#pragma once

#include "wn/Pin.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace wn::detail {

class PinsStorage {
public:
    PinsStorage() = default;

    // 0 for a frame without an entry.
    std::size_t pinsCount(int frame) const;
    // The frame must have an entry with more than i pins.
    Pin pin(int frame, std::size_t i) const;

    void addPin(int frame, Pin const& pin);
    // Enables the pin and moves it.
    void movePin(int frame, std::size_t i, glm::vec2 const& pos);
    void pinEnable(int frame, std::size_t i, bool enabled);
    // Later pins move down by one; the frame's entry stays even when it becomes empty.
    void removePin(int frame, std::size_t i);
    // Drops the frame's entry with all its pins.
    void removePins(int frame);

    bool operator==(PinsStorage const&) const = default;

    std::map<int, std::vector<Pin>> pins;
};

} // namespace wn::detail
