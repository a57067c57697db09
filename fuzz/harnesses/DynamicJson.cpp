// The plug-in's JSON reading: any text it parses writes back to a text that parses to the same value.
#include "FuzzSupport.h"

#include "utils/DynamicJson.h"
#include "utils/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    utils::DynamicJson json;
    try {
        json = utils::parseJsonText(fuzz::textOf(data, size));
    } catch (const utils::JsonException&) {
        return 0;
    }
    std::string text;
    try {
        text = utils::toJsonText(json);
    } catch (const utils::JsonException&) {
        return 0; // a non-finite number, which writing refuses
    }
    FUZZ_CHECK(utils::parseJsonText(text) == json);
    return 0;
}
