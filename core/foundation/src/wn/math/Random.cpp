// One generator behind a lock: per-thread copies seeded alike would hand parallel callers (the
// RANSAC shards) identical draws.
#include "wn/math/Random.h"

#include <mutex>
#include <random>

namespace wn::math {

int rnd(int n)
{
    if (n <= 1) {
        return 0;
    }
    static std::mutex mutex;
    static std::mt19937_64 generator; // default seed 5489
    std::uniform_int_distribution<int> distribution(0, n - 1);
    std::lock_guard lock(mutex);
    return distribution(generator);
}

} // namespace wn::math
