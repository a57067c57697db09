// A cache storage could not keep a value.
#pragma once

#include "wn/Exceptions.h"

namespace wn::caching {

class StorageError : public exceptions::BaseException {
    using BaseException::BaseException;
};

} // namespace wn::caching
