// Random numbers from one generator per thread.
#include "framework/RandomId.h"

#include <limits>
#include <random>

namespace framework {

namespace {

std::mt19937& generator()
{
    // thread_local gives each thread its own engine, seeded once from random_device, so threads
    // share no state and need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

std::int32_t randomInt32()
{
    return randomInt32Between(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

std::int32_t randomInt32Between(std::int32_t from, std::int32_t to)
{
    // Both bounds are inclusive and from must not exceed to; randomInt32 passes the full int32
    // range.
    return std::uniform_int_distribution<std::int32_t>(from, to)(generator());
}

} // namespace framework
