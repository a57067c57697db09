// A typed view of a byte cache: values travel as their byte form (T::serialize, T::deserialize).
#pragma once

#include "wn/CacheI.h"

namespace wn {

template <class T>
class CacheWrapper : public CacheI<T> {
public:
    // Keeps a reference: the byte cache must outlive the wrapper. Assignable, so that its holder
    // (a tracker's magic key) can be moved.
    explicit CacheWrapper(CacheI<ByteVector>& bytes) : bytes(&bytes) {}

    // Empty on a miss and for bytes that are not a T.
    std::optional<T> get(utils::Hash const& key) override
    {
        const std::optional<ByteVector> stored = bytes->get(key);
        if (!stored) {
            return std::nullopt;
        }
        return T::deserialize(*stored);
    }

    bool store(utils::Hash const& key, T const& value) override
    {
        ByteVector encoded;
        T::serialize(value, encoded);
        return bytes->store(key, encoded);
    }

private:
    CacheI<ByteVector>* bytes;
};

} // namespace wn
