// minizip's file callbacks over an open C stdio file.
#include "zip_utils/StdioFunctions.h"

#include <cstdio>

namespace zip_utils::detail {
namespace {

std::FILE* asFile(voidpf stream)
{
    return static_cast<std::FILE*>(stream);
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

long ZCALLBACK seekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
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
    return fseeko(asFile(stream), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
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
