// Per-user settings files: the text a settings file holds, as another program may have written it.
#include "FuzzSupport.h"

#include "wn/utils/Settings.h"

#include <algorithm>
#include <cctype>

namespace {

// Keys and values the writer can store unchanged: no separators, comments, sections or spaces.
bool plain(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.' || c == '-';
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto values = wn::utils::deserializeIni(fuzz::textOf(data, size));
    if (!values)
        return 0;
    if (std::all_of(values->begin(), values->end(), [](const auto& entry) { return plain(entry.first) && plain(entry.second); }))
        FUZZ_CHECK(wn::utils::deserializeIni(wn::utils::serializeIni(*values)) == values);
    return 0;
}
