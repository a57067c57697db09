// Random ids from one generator per thread.
#include "framework/RandomId.h"

#include <limits>
#include <random>

namespace framework {

std::int32_t randomInt32()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int32_t> distribution(std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max());
    return distribution(generator);
}

} // namespace framework
