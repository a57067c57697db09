// One generator behind a lock: per-thread copies seeded alike would hand parallel callers (the
// RANSAC shards) identical draws.
#include "wn/math/Random.h"

#include <mutex>
#include <random>
#include <stdexcept>

namespace wn::math {

int rnd(int n)
{
    if (n < 1) {
        throw std::invalid_argument("rnd: n >= 1");
    }
    // n = 1 draws too, so that every later draw stays where the sequence puts it.
    static std::mutex mutex;
    static std::mt19937_64 generator; // default seed 5489
    std::uniform_int_distribution<int> distribution(0, n - 1);
    std::lock_guard lock(mutex);
    return distribution(generator);
}

} // namespace wn::math
