// The pool on which frames are turned into detection images. A preparation runs parallel loops on
// the default pool and waits for them, so it must never itself occupy a default worker: with every
// default worker such a preparation, the loops' jobs would wait behind them for ever.
#pragma once

#include "threading/ThreadPool.h"

namespace tracking::detail {

// CONCURRENCY_LEVEL + 2 workers, created on first use.
threading::ThreadPool& preparationPool();

} // namespace tracking::detail
