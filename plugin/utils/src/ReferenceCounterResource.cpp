// The one logger shared by every reference-counted resource.
#include "utils/ReferenceCounterResource.h"

namespace utils::detail {

const logging::Logger& referenceCounterLogger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.utils.ReferenceCounterResource");
    return logger;
}

} // namespace utils::detail
