// The random generator of the core library.
#pragma once

namespace wn::math {

// A uniform integer in [0, n - 1] from the calling thread's 64-bit Mersenne twister. The first
// thread that draws seeds its generator with 5489, each further thread with the next number, so
// concurrent callers never receive the same sequence and never wait for each other. rnd(1) draws like
// any other n (and gives 0), so later draws do not depend on it being special; n < 1 throws
// std::invalid_argument.
int rnd(int n);

} // namespace wn::math
