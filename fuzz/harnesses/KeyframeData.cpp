// The arbitrary-data keyframe handlers, given the flat text a host project stores for a keyframe:
// the first byte picks the handler (boolean, text, camera source, geometry path, analysis record). A text that reads
// writes one that reads and writes back to the same text.
#include "FuzzSupport.h"

#include "ae/arbitrary/Handlers.h"
#include "components/camera/CameraSource.h"
#include "solidwatch/components/analysis/AnalysisArbitraryParamHandler.h"
#include "solidwatch/components/geo/NullablePathArbitraryParamHandler.h"
#include "utils/Exceptions.h"

namespace {

template <class Handler>
void check(std::string_view text)
{
    Handler handler;
    std::string written;
    try {
        written = handler.serialize(handler.deserialize(text));
    } catch (const utils::Exception&) {
        return;
    }
    FUZZ_CHECK(handler.serialize(handler.deserialize(written)) == written);
    FUZZ_CHECK(handler.flatSize(handler.deserialize(written)) == written.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text = fuzz::textOf(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        check<ae::arbitrary::BooleanArbitraryParamHandler>(text);
        break;
    case 1:
        check<ae::arbitrary::StringArbitraryParamHandler>(text);
        break;
    case 2:
        check<components::camera::CameraSourceArbitraryParamHandler>(text);
        break;
    case 3:
        check<solidwatch::components::geo::NullablePathArbitraryParamHandler>(text);
        break;
    default:
        check<solidwatch::components::analysis::AnalysisArbitraryParamHandler>(text);
        break;
    }
    return 0;
}
