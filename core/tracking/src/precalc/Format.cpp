// Entry names, the header's bytes and the check shared by both kinds of entry.
#include "wn/precalc/detail/Format.h"

#include <locale>
#include <sstream>

#include "ui_strings/UiStrings.h"
#include "wn/precalc/Exceptions.h"

namespace wn::precalc::detail {

std::array<std::uint8_t, HEADER_SIZE> headerBytes(PrecalcInfo const& info)
{
    std::array<std::uint8_t, HEADER_SIZE> bytes{};
    writeLittleEndian(bytes.data() + 0, PRECALC_MAGIC);
    writeLittleEndian(bytes.data() + 8, PRECALC_VERSION);
    writeLittleEndian(bytes.data() + 16, info.width);
    writeLittleEndian(bytes.data() + 24, info.height);
    writeLittleEndian(bytes.data() + 32, info.firstFrame);
    writeLittleEndian(bytes.data() + 36, info.lastFrame);
    return bytes;
}

void checkAndThrowMagicAndVersion(std::uint64_t magic, std::uint64_t version)
{
    if (magic != PRECALC_MAGIC)
        throw PrecalcLoadingException("analysis file seems to be corrupted");
    if (version != PRECALC_VERSION)
        throw PrecalcLoadingException(ui_strings::precalcWrongVersionError(version, PRECALC_VERSION));
}

std::string makeFrameEntryName(double time, bool forward)
{
    // The classic locale: the process's number format must not change the names.
    std::ostringstream name;
    name.imbue(std::locale::classic());
    name.precision(19);
    name << time;
    if (!forward)
        name << "_backward";
    return name.str();
}

} // namespace wn::precalc::detail
