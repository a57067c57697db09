// The pool of frame preparations.
#include "PreparationPool.h"

namespace tracking::detail {

threading::ThreadPool& preparationPool()
{
    static threading::ThreadPool pool(threading::CONCURRENCY_LEVEL + 2, false);
    return pool;
}

} // namespace tracking::detail
