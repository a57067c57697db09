// The flat sequence data every effect stores in a host project (the JSON text a Sequence Resetup
// unflattens). A record that reads writes a text that reads and writes back to the same text.
#include "FuzzSupport.h"

#include "framework/EcwPluginData.h"
#include "utils/DynamicJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const framework::EcwPluginDataJson codec = framework::ecwPluginDataJson();
    std::string written;
    try {
        written = codec.encodeToString(codec.decodeFromString(fuzz::textOf(data, size)));
    } catch (const utils::JsonException&) {
        return 0;
    }
    FUZZ_CHECK(codec.encodeToString(codec.decodeFromString(written)) == written);
    return 0;
}
