// Objects kept per owner for the whole process: a later owner with the same identity finds the
// earlier one's object. Owners on several threads (trackers built on render threads) may register at
// once; the registry locks. Using one owner's object stays the owner's business.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace wn::utils {

using OwnerId = std::uint64_t;

template <class T>
class Storage {
public:
    // Creates a T of that capacity for the owner unless one exists.
    Storage(OwnerId ownerId, std::uint64_t capacity) : ownerId_(ownerId)
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto& instances = registry();
        if (instances.find(ownerId) == instances.end()) {
            instances.emplace(ownerId, std::make_shared<T>(capacity));
        }
    }

    OwnerId ownerId() const { return ownerId_; }

    // The owner's object.
    std::shared_ptr<T> get() const
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        return registry().at(ownerId_);
    }

private:
    static std::map<OwnerId, std::shared_ptr<T>>& registry()
    {
        static std::map<OwnerId, std::shared_ptr<T>> instances;
        return instances;
    }

    static std::mutex& registryMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    OwnerId ownerId_;
};

} // namespace wn::utils
