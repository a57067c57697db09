// The control panel's JSON messages, as received over its socket: the first byte picks an event or a
// state. A message that reads writes a text that reads and writes back to the same text.
#include "FuzzSupport.h"

#include "framework/cep/PanelJson.h"
#include "utils/DynamicJson.h"
#include "utils/Exceptions.h"

namespace {

template <class Read, class Write>
void readWriteRead(std::string_view text, Read read, Write write)
{
    std::string written;
    try {
        written = write(read(text));
    } catch (const utils::JsonException&) {
        return;
    } catch (const utils::UnknownFieldException&) {
        return;
    } catch (const utils::MissingFieldException&) {
        return;
    }
    FUZZ_CHECK(write(read(written)) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text = fuzz::textOf(data + 1, size - 1);
    const framework::PanelProto& proto = framework::proto();
    if (data[0] & 1) {
        readWriteRead(text, [&](std::string_view t) { return proto.readState(t); },
                      [&](const auto& state) { return proto.writeState(*state); });
    } else {
        readWriteRead(text, [&](std::string_view t) { return proto.readEvent(t); },
                      [&](const auto& event) { return proto.writeEvent(event); });
    }
    return 0;
}
