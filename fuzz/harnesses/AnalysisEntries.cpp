// The entries of an analysis file inside a valid archive: the first byte picks the entry the rest
// becomes (the header, or frame 0 of either direction beside a valid header) and whether it is
// stored or deflated.
#include "FuzzSupport.h"

#include "wn/precalc/Exceptions.h"
#include "wn/precalc/Loader.h"
#include "wn/precalc/detail/Format.h"
#include "zip_utils/ZipWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const auto path = fuzz::processFolder() / "entries.zip";
    {
        zip_utils::ZipWriter writer(path, (selector & 4) ? 6 : 0);
        const bool headerIsInput = (selector & 3) == 0;
        if (headerIsInput) {
            writer.writeEntry(wn::precalc::detail::PRECALC_HEADER_NAME, data + 1, size - 1);
        } else {
            const auto header = wn::precalc::detail::headerBytes({64, 48, 0, 0});
            writer.writeEntry(wn::precalc::detail::PRECALC_HEADER_NAME, header.data(), header.size());
            writer.writeEntry(wn::precalc::detail::makeFrameEntryName(0, (selector & 3) == 1), data + 1, size - 1);
        }
        FUZZ_CHECK(writer.finish());
    }
    const wn::precalc::Loader loader(path);
    try {
        const auto info = loader.loadInfo();
        for (const bool forward : {true, false})
            loader.load(static_cast<double>(info.firstFrame), forward);
    } catch (const wn::precalc::PrecalcLoadingException&) {
    }
    return 0;
}
