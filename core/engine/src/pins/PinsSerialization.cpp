// The pin storages' archive forms for the state-text archives, compiled here once instead of in every
// source that writes or reads a state holding pins.
#include "wn/detail/PinsSerialization.h"

namespace wn::detail {

template void serialize(utils::TextOArchive&, AnimatedPinsStorage&, unsigned);
template void serialize(utils::TextIArchive&, AnimatedPinsStorage&, unsigned);
template void serialize(utils::TextOArchive&, PinsStorage&, unsigned);
template void serialize(utils::TextIArchive&, PinsStorage&, unsigned);

} // namespace wn::detail
