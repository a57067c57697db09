// Text fields of host records.
#include "ae/NativeParam.h"

#include "utils/Exceptions.h"

#include <cstring>

namespace ae {

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t cut = maxBytes;
    // A continuation byte right after the cut means the cut splits a character: back off to its start.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

std::string NativeStringParam::getValue() const
{
    return std::string(field_, strnlen(field_, capacity_));
}

void NativeStringParam::setValue(std::string_view text) const
{
    const std::string_view kept = utf8Prefix(text, capacity_ - 1);
    std::memcpy(field_, kept.data(), kept.size());
    field_[kept.size()] = '\0';
}

void NativeStringParam::setValue(const char* text) const
{
    if (!text) {
        throw utils::NullReferenceException("A text field can't be set to null.");
    }
    setValue(std::string_view(text));
}

} // namespace ae
