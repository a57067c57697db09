// The texts of the default results storages, as a host project keeps them: the first byte picks the
// single-view or the multi-view storage. A refused text leaves a new storage as it was (both reset on
// failure); a read one writes a text that reads back to the same text.
#include "FuzzSupport.h"

#include "wn/detail/MultiviewSolidWatchDefaultStorage.h"
#include "wn/detail/SolidWatchDefaultStorage.h"

namespace {

template <class Storage>
void check(Storage& storage, const std::string& text)
{
    const std::string before = storage.serialize();
    if (!storage.deserialize(text)) {
        FUZZ_CHECK(storage.serialize() == before);
        return;
    }
    const std::string written = storage.serialize();
    Storage again;
    FUZZ_CHECK(again.deserialize(written));
    FUZZ_CHECK(again.serialize() == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text = fuzz::textOf(data + 1, size - 1);
    if (data[0] & 1) {
        wn::detail::MultiviewSolidWatchDefaultStorage storage;
        check(storage, text);
    } else {
        wn::detail::SolidWatchDefaultStorage storage;
        check(storage, text);
    }
    return 0;
}
