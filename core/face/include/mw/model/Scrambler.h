// The byte scrambler shared by the face-model argument text and every face-model data file: whole
// little-endian 32-bit words XOR-ed with the successive states of a 32-bit linear congruential generator.
#pragma once

#include "mw/model/Secrets.h"

#include <cstddef>

namespace mw::model {

// Scrambles `length` bytes in place; applying it twice restores them. Buffers under 4 bytes and the
// bytes after the last whole word are left alone.
void encodeModel(void* buffer, std::size_t length, ScramblerConstants const& constants);

// The same with the process's secrets (`faceSecrets()`).
void encodeModel(void* buffer, std::size_t length);

} // namespace mw::model
