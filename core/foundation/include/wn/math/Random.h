// The process-wide random generator of the core library.
#pragma once

namespace wn::math {

// A uniform integer in [0, n - 1] from one process-wide 64-bit Mersenne twister seeded 5489 on
// first use. Safe to call from several threads at once: draws are serialised, so concurrent
// callers never receive the same sequence. rnd(1) draws like any other n (and gives 0), so later
// draws do not depend on it being special; n < 1 throws std::invalid_argument.
int rnd(int n);

} // namespace wn::math
