// The registry of issued stable references.
#include "utils/StableReference.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace utils::detail {
namespace {

// Handles fill the 8 bytes of a host handle or a refcon.
static_assert(sizeof(void*) == sizeof(std::uint64_t));

struct StableEntry {
    const std::type_info* type;
    std::shared_ptr<void> object;
};

class StableRegistry {
public:
    void* issue(const std::type_info& type, std::shared_ptr<void> object)
    {
        std::unique_lock lock(mutex_);
        std::uint64_t key = 0;
        // Zero is the null handle; the mix is a bijection, so a key is never issued twice and a
        // disposed handle stays foreign.
        do {
            key = mix(offset_ + ++issued_);
        } while (key == 0);
        entries_.emplace(static_cast<std::uintptr_t>(key), StableEntry{&type, std::move(object)});
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(key));
    }

    std::shared_ptr<void> find(const void* reference, const std::type_info& type) const
    {
        std::shared_lock lock(mutex_);
        const auto found = entries_.find(reinterpret_cast<std::uintptr_t>(reference));
        if (found == entries_.end()) {
            throw IllegalStateException("Not a live stable reference.");
        }
        if (*found->second.type != type) {
            throw IllegalStateException(std::string("Stable reference holds ") + found->second.type->name() + ", not " +
                                        type.name() + ".");
        }
        return found->second.object;
    }

    std::shared_ptr<void> findIf(const void* reference, const std::type_info& type) const
    {
        std::shared_lock lock(mutex_);
        const auto found = entries_.find(reinterpret_cast<std::uintptr_t>(reference));
        return found != entries_.end() && *found->second.type == type ? found->second.object : nullptr;
    }

    void dispose(const void* reference)
    {
        std::shared_ptr<void> released;
        {
            std::unique_lock lock(mutex_);
            const auto found = entries_.find(reinterpret_cast<std::uintptr_t>(reference));
            if (found == entries_.end()) {
                return;
            }
            released = std::move(found->second.object);
            entries_.erase(found);
        }
        // The object may end here, and its destructor may issue or dispose handles: no lock is held.
    }

private:
    // The finaliser of SplitMix64: invertible, and it spreads consecutive counts over all 64 bits, so
    // keys are neither small nor guessable from one another.
    static std::uint64_t mix(std::uint64_t x)
    {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    }

    mutable std::shared_mutex mutex_;
    const std::uint64_t offset_ = std::mt19937_64{std::random_device{}()}();
    std::uint64_t issued_ = 0;
    std::unordered_map<std::uintptr_t, StableEntry> entries_;
};

// Never destroyed: handles may be resolved or disposed from static destructors at exit.
StableRegistry& registry()
{
    static auto* instance = new StableRegistry;
    return *instance;
}

} // namespace

void* issueStableReference(const std::type_info& type, std::shared_ptr<void> object)
{
    return registry().issue(type, std::move(object));
}

std::shared_ptr<void> stableObject(const void* reference, const std::type_info& type)
{
    if (!reference) {
        return nullptr;
    }
    return registry().find(reference, type);
}

std::shared_ptr<void> findStableObject(const void* reference, const std::type_info& type)
{
    return reference ? registry().findIf(reference, type) : nullptr;
}

} // namespace utils::detail

namespace utils {

void disposeStableReference(void* reference)
{
    if (reference) {
        detail::registry().dispose(reference);
    }
}

} // namespace utils
