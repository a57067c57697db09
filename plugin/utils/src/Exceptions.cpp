// Shared failures of the plug-in.
#include "utils/Exceptions.h"

namespace utils {

void invalidEnum()
{
    throw IllegalStateException("Invalid enum.");
}

} // namespace utils
