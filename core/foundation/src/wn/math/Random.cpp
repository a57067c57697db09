// One generator per thread, each with a seed of its own: parallel callers (the RANSAC shards) never
// share draws, and no draw waits for a lock, which a busy machine turns into long stalls when the
// holder is descheduled.
#include "wn/math/Random.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <stdexcept>

namespace wn::math {
namespace {

// 5489 for the first thread that draws, then the following numbers in the order threads first draw.
std::uint64_t nextSeed()
{
    static std::atomic<std::uint64_t> seed{std::mt19937_64::default_seed};
    return seed.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

int rnd(int n)
{
    if (n < 1) {
        throw std::invalid_argument("rnd: n >= 1");
    }
    thread_local std::mt19937_64 generator(nextSeed());
    // n = 1 draws too, so that every later draw stays where the sequence puts it.
    std::uniform_int_distribution<int> distribution(0, n - 1);
    return distribution(generator);
}

} // namespace wn::math
