// minizip's file callbacks over a C stdio file that the archiver opened and owns: the "path" that
// minizip passes to its open callback is that file, and closing it is left to the archiver.
#pragma once

#include <minizip/ioapi.h>

namespace zip_utils::detail {

zlib_filefunc64_def stdioFunctions();

} // namespace zip_utils::detail
