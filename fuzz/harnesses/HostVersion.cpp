// The host's "app.version" answer and executable name, split at the first NUL byte of the input.
#include "FuzzSupport.h"

#include "library/AEGPMain.h"
#include "utils/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = fuzz::textOf(data, size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string executable = split < input.size() ? input.substr(split + 1) : std::string();
    try {
        framework::parseHostVersion(input.substr(0, split), executable);
    } catch (const utils::IllegalStateException&) {
    }
    return 0;
}
