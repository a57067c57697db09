// External-object glue.
#include "framework/js/ExternalObject.h"

#include <cstdlib>
#include <cstring>

namespace js {

// A function-local static, so the tagged logger is built once on first use and every later call
// gets the same one.
const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.js.utils");
    return instance;
}

std::string externalObjLib(std::string_view libraryName)
{
    return std::string(libraryName) + "." + "bundle";
}

// Joins the names with commas and no spaces, so {"a", "b"} gives "a,b". The text is malloc'd for
// the caller to release with esFreeMem, and it is null if the allocation fails.
char* esInitialize(const std::vector<std::string>& functionNames)
{
    std::string joined;
    for (std::size_t i = 0; i < functionNames.size(); ++i) {
        if (i > 0) {
            joined += ',';
        }
        joined += functionNames[i];
    }
    auto* text = static_cast<char*>(std::malloc(joined.size() + 1));
    if (text) {
        std::memcpy(text, joined.c_str(), joined.size() + 1);
    }
    return text;
}

void esFreeMem(void* text)
{
    std::free(text);
}

} // namespace js
