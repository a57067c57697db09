// The byte scrambler of face-model texts and files.
#include "mw/model/Scrambler.h"

#include <cstdint>

namespace mw::model {

void encodeModel(void* buffer, std::size_t length, ScramblerConstants const& constants)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t state = constants.seed;
    // Word by word in little-endian order, whatever the machine's byte order.
    for (std::size_t word = 0; word < length / 4; ++word) {
        std::uint8_t* w = bytes + 4 * word;
        for (int b = 0; b < 4; ++b) {
            w[b] ^= static_cast<std::uint8_t>(state >> (8 * b));
        }
        state = constants.multiplier * state + constants.addend;
    }
}

void encodeModel(void* buffer, std::size_t length)
{
    encodeModel(buffer, length, faceSecrets().scrambler);
}

} // namespace mw::model
