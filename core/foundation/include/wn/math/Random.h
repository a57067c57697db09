// The process-wide random generator of the core library.
#pragma once

namespace wn::math {

// A uniform integer in [0, n - 1] from one process-wide 64-bit Mersenne twister seeded 5489 on
// first use. Safe to call from several threads at once: draws are serialised, so concurrent
// callers never receive the same sequence. n <= 1 gives 0.
int rnd(int n);

} // namespace wn::math
