// Clip-wide pins with per-frame data; every operation keeps `keyedPins` in step with the pins'
// frame maps.
#include "wn/detail/AnimatedPinsStorage.h"

namespace wn::detail {

// When the pin has no entry on the frame, the result is the projected surface point and is
// enabled. An entry without an image position also takes the projection but keeps its own enabled
// flag. Being const, this never adds a key.
Pin AnimatedPinsStorage::pin(int frame, std::size_t i, ProjectorFn const& projector) const
{
    AnimatedPin const& animated = pins[i];
    const auto data = animated.frames.find(frame);
    if (data == animated.frames.end()) {
        return Pin(projector(animated.surfacePoint), animated.surfacePoint, true);
    }
    const glm::vec2 pos = data->second.imgPos ? *data->second.imgPos : projector(animated.surfacePoint);
    return Pin(pos, animated.surfacePoint, data->second.enabled);
}

// The new pin takes index `pins.size() - 1` and is keyed on `frame` only.
void AnimatedPinsStorage::addPin(int frame, Pin const& pin)
{
    AnimatedPin animated;
    animated.surfacePoint = pin.surfacePoint();
    animated.frames[frame] = AnimatedPin::FrameData{pin.imgPos(), pin.enabled()};
    pins.push_back(std::move(animated));
    keyedPins[frame].insert(pins.size() - 1);
}

// Both steps go through `frameData`, so the frame becomes keyed for this pin even if it had no
// entry before.
void AnimatedPinsStorage::movePin(int frame, std::size_t i, glm::vec2 const& pos)
{
    pinEnable(frame, i, true);
    frameData(frame, i).setImgPos(pos);
}

// Even disabling creates a key on the frame if none existed.
void AnimatedPinsStorage::pinEnable(int frame, std::size_t i, bool enabled)
{
    frameData(frame, i).setEnabled(enabled);
}

void AnimatedPinsStorage::togglePins(int frame)
{
    std::vector<std::size_t> all(pins.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = i;
    }
    togglePins(frame, all);
}

// If every listed pin has an entry on the frame and is disabled there, all of them are enabled;
// otherwise all are disabled. For example, pins 0 and 1 both disabled on frame 5 become enabled.
// If pin 1 has no entry on frame 5, it counts as enabled, so both end up disabled and keyed.
void AnimatedPinsStorage::togglePins(int frame, std::vector<std::size_t> const& indices)
{
    if (indices.empty()) {
        return;
    }
    bool allDisabled = true;
    for (std::size_t i : indices) {
        const auto data = pins[i].frames.find(frame);
        if (data == pins[i].frames.end() || data->second.enabled) {
            allDisabled = false;
            break;
        }
    }
    for (std::size_t i : indices) {
        pinEnable(frame, i, allDisabled);
    }
}

// First drops pin `i` from each of its frames' key sets, erasing sets left empty. It then shifts
// every higher index down by one so the keys keep naming vector positions. For example, removing 1
// from {0, 1, 3} leaves {0, 2}.
void AnimatedPinsStorage::removePin(std::size_t i)
{
    for (auto const& [frame, data] : pins[i].frames) {
        const auto keyed = keyedPins.find(frame);
        if (keyed == keyedPins.end()) {
            continue;
        }
        keyed->second.erase(i);
        if (keyed->second.empty()) {
            keyedPins.erase(keyed);
        }
    }
    for (auto& [frame, indices] : keyedPins) {
        std::set<std::uint64_t> renumbered;
        for (std::uint64_t j : indices) {
            // Indices arrive in ascending order and stay ascending after the shift, so the end
            // hint places each insert directly.
            renumbered.insert(renumbered.end(), j > i ? j - 1 : j);
        }
        indices = std::move(renumbered);
    }
    pins.erase(pins.begin() + static_cast<std::ptrdiff_t>(i));
}

void AnimatedPinsStorage::removePins()
{
    pins.clear();
    keyedPins.clear();
}

// Only that frame's data is dropped; the pins themselves stay and fall back to the projected,
// enabled form in `pin`.
void AnimatedPinsStorage::removePinsKeys(int frame)
{
    const auto keyed = keyedPins.find(frame);
    if (keyed == keyedPins.end()) {
        return;
    }
    for (std::uint64_t i : keyed->second) {
        pins[i].frames.erase(frame);
    }
    keyedPins.erase(keyed);
}

// Clears stored positions but keeps keys and enabled flags, so `pin` returns the projection again
// on this frame.
void AnimatedPinsStorage::springPinsBack(int frame)
{
    for (AnimatedPin& animated : pins) {
        const auto data = animated.frames.find(frame);
        if (data != animated.frames.end()) {
            data->second.imgPos.reset();
        }
    }
}

// Keys every pin on the frame and stores the projection only where no position is stored yet.
// Existing positions are kept.
void AnimatedPinsStorage::fixate(int frame, ProjectorFn const& projector)
{
    for (std::size_t i = 0; i < pins.size(); ++i) {
        AnimatedPin::FrameData& data = frameData(frame, i);
        if (!data.imgPos) {
            data.imgPos = projector(pins[i].surfacePoint);
        }
    }
}

// Unlike `fixate`, this overwrites every pin's position with the current projection.
void AnimatedPinsStorage::updateImgPoses(int frame, ProjectorFn const& projector)
{
    for (std::size_t i = 0; i < pins.size(); ++i) {
        const glm::vec2 pos = projector(pins[i].surfacePoint);
        frameData(frame, i).imgPos = pos;
    }
}

// Rebuilds the frame-to-indices index from the pins' own frame maps and compares it with
// `keyedPins`. It returns true only when the two match exactly.
bool AnimatedPinsStorage::keyedPinsAgree() const
{
    std::map<int, std::set<std::uint64_t>> expected;
    for (std::size_t i = 0; i < pins.size(); ++i) {
        for (auto const& entry : pins[i].frames) {
            expected[entry.first].insert(i);
        }
    }
    return expected == keyedPins;
}

// Entries are created only through this helper, so it keys the pin before returning the possibly
// new, default-constructed frame data.
AnimatedPinsStorage::AnimatedPin::FrameData& AnimatedPinsStorage::frameData(int frame, std::size_t i)
{
    keyedPins[frame].insert(i);
    return pins[i].frames[frame];
}

} // namespace wn::detail
