// Per-frame pin lists.
#include "wn/detail/PinsStorage.h"

namespace wn::detail {

// A frame with no list counts as zero pins.
std::size_t PinsStorage::pinsCount(int frame) const
{
    const auto it = pins.find(frame);
    return it == pins.end() ? 0 : it->second.size();
}

// `at` throws for a frame without a list, but the index is not checked.
Pin PinsStorage::pin(int frame, std::size_t i) const
{
    return pins.at(frame)[i];
}

// The first pin on a frame creates that frame's list.
void PinsStorage::addPin(int frame, Pin const& pin)
{
    pins[frame].push_back(pin);
}

// Moving a pin always re-enables it.
void PinsStorage::movePin(int frame, std::size_t i, glm::vec2 const& pos)
{
    Pin& pin = pins.at(frame)[i];
    pin.setEnabled(true);
    pin.setImgPos(pos);
}

void PinsStorage::pinEnable(int frame, std::size_t i, bool enabled)
{
    pins.at(frame)[i].setEnabled(enabled);
}

// Later pins shift down one index, and an emptied list stays in the map.
void PinsStorage::removePin(int frame, std::size_t i)
{
    std::vector<Pin>& list = pins.at(frame);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

// Does nothing for a frame without pins.
void PinsStorage::removePins(int frame)
{
    pins.erase(frame);
}

} // namespace wn::detail
