// The byte caches a tracker uses when the host supplies none.
#pragma once

#include "wn/CacheI.h"

#include <cstdint>
#include <memory>

namespace wn::detail {

inline constexpr std::uint64_t DETECTION_CACHE_CAPACITY = 50;
inline constexpr std::uint64_t EDJUSTING_CACHE_CAPACITY = 50;

// `cache` itself when set, else a new in-memory cache of `capacity` entries.
std::shared_ptr<CacheI<ByteVector>> useCacheOrDefault(std::shared_ptr<CacheI<ByteVector>> const& cache,
                                                      std::uint64_t capacity);

} // namespace wn::detail
