// minizip's file callbacks over an open C stdio file.
#include "zip_utils/detail/StdioFunctions.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <stdio_ext.h>

namespace zip_utils::detail {
namespace {

std::atomic<std::uint64_t> seeksThroughTheLibrary{0};

std::FILE* asFile(voidpf stream)
{
    return static_cast<std::FILE*>(stream);
}

int seekStream(std::FILE* file, off_t offset, int whence)
{
    seeksThroughTheLibrary.fetch_add(1, std::memory_order_relaxed);
    return fseeko(file, offset, whence);
}

voidpf ZCALLBACK openGiven(voidpf, void const* file, int)
{
    return const_cast<void*>(file);
}

uLong ZCALLBACK readFile(voidpf, voidpf stream, void* buffer, uLong size)
{
    return static_cast<uLong>(std::fread(buffer, 1, size, asFile(stream)));
}

uLong ZCALLBACK writeFile(voidpf, voidpf stream, void const* buffer, uLong size)
{
    return static_cast<uLong>(std::fwrite(buffer, 1, size, asFile(stream)));
}

ZPOS64_T ZCALLBACK tellFile(voidpf, voidpf stream)
{
    const off_t position = ftello(asFile(stream));
    return position < 0 ? ZPOS64_T(-1) : ZPOS64_T(position);
}

// The longest relative seek minizip makes within a record: over one extra field.
constexpr off_t LONGEST_FIELD_SKIP = 0xffff;

// Moves a stream opened for reading forward by reading through its buffer; gives the distance left
// when the file ends first (the stream then stands at its end).
off_t skipByReading(std::FILE* file, off_t distance)
{
    char scratch[4096];
    while (distance > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<off_t>(distance, sizeof(scratch)));
        const std::size_t read = std::fread(scratch, 1, step, file);
        distance -= static_cast<off_t>(read);
        if (read < step)
            break;
    }
    return distance;
}

// minizip walks a record's extra fields with one relative seek per field, most of them empty or
// short. fseeko asks the system at every call and forgets that the file ended, so the next read asks
// again: a record claiming 64 KiB of empty fields cost two system calls per 4 bytes. An empty move
// does nothing here, and a short forward one reads through the stream's buffer.
long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    std::FILE* file = asFile(stream);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        off_t distance = static_cast<off_t>(offset); // a backward move arrives as a wrapped offset
        if (distance == 0)
            return 0;
        if (distance > 0 && distance <= LONGEST_FIELD_SKIP && !__fwritable(file)) {
            distance = skipByReading(file, distance);
            return distance == 0 || seekStream(file, distance, SEEK_CUR) == 0 ? 0 : -1;
        }
    }
    int whence = SEEK_SET;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
        whence = SEEK_CUR;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        whence = SEEK_END;
        break;
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    default:
        return -1;
    }
    return seekStream(file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int ZCALLBACK keepOpen(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK fileError(voidpf, voidpf stream)
{
    return std::ferror(asFile(stream));
}

} // namespace

std::uint64_t streamSeeks()
{
    return seeksThroughTheLibrary.load(std::memory_order_relaxed);
}

zlib_filefunc64_def stdioFunctions()
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openGiven;
    functions.zread_file = readFile;
    functions.zwrite_file = writeFile;
    functions.ztell64_file = tellFile;
    functions.zseek64_file = seekFile;
    functions.zclose_file = keepOpen;
    functions.zerror_file = fileError;
    functions.opaque = nullptr;
    return functions;
}

} // namespace zip_utils::detail
