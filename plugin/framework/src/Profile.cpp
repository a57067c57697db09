// The timing logger.
#include "framework/utils/Profile.h"

namespace utils {

const logging::Logger& profileLogger()
{
    // Built once on the first call, under the language's thread-safe static initialization; every
    // later call returns the same logger.
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.utils.profile");
    return logger;
}

std::string timingLine(std::string_view label, std::int64_t milliseconds)
{
    // Label "load world" with 12 gives "load world took 12 ms".
    return std::string(label) + " took " + std::to_string(milliseconds) + " ms";
}

} // namespace utils
