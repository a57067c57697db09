// Row loops of the image stages on the default pool, with a floor on the rows each job takes.
#pragma once

#include "threading/ThreadPool.h"

namespace wn::math::detail {

// Calls body(begin, end) over [0, n) in chunks of at least minChunk indices; returns when all are done.
template <class F>
void parallelRows(unsigned long n, unsigned long minChunk, F const& body)
{
    threading::detail::parallelForImpl<F, true>(body, n, false, minChunk, threading::CONCURRENCY_LEVEL - 1,
                                                threading::defaultThreadPool());
}

} // namespace wn::math::detail
