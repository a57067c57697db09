// minizip's file callbacks over a C stdio file that the archiver opened and owns: the "path" that
// minizip passes to its open callback is that file, and closing it is left to the archiver.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>

namespace zip_utils::detail {

zlib_filefunc64_def stdioFunctions();

// How many times the callbacks of this process have moved a stream through the C library, each a
// system call: the fuzz replay bounds it for archives that claim many short moves.
std::uint64_t streamSeeks();

} // namespace zip_utils::detail
