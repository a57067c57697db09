// The tables behind the opaque handles the host hands out. A handle is only ever looked up, never
// dereferenced, so one that was given back (or never handed out) is refused with an error code
// instead of being read.
#pragma once

#include "hostsim/Ledger.h"

#include "hostsdk/HostSDK.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace hostsim {

// A new handle value of this process: never zero, never handed out twice, never an address.
std::uintptr_t newToken();

// Objects of one kind behind handles that are tokens, counted in the ledger under that kind.
template <class T>
class Handles {
public:
    explicit Handles(const char* kind) : kind_(kind) {}

    template <class H>
    H add(Ledger& ledger, T object)
    {
        const std::uintptr_t token = newToken();
        {
            std::lock_guard lock(mutex_);
            live_.emplace(token, std::make_unique<T>(std::move(object)));
        }
        ledger.add(kind_, reinterpret_cast<const void*>(token));
        return reinterpret_cast<H>(token);
    }
    // The object behind a live handle, or null.
    T* find(const void* handle)
    {
        std::lock_guard lock(mutex_);
        auto it = live_.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == live_.end() ? nullptr : it->second.get();
    }
    // Takes an object back; false (and a ledger fault) when the handle is not live.
    bool remove(Ledger& ledger, const void* handle)
    {
        std::unique_ptr<T> taken;
        {
            std::lock_guard lock(mutex_);
            auto it = live_.find(reinterpret_cast<std::uintptr_t>(handle));
            if (it != live_.end()) {
                taken = std::move(it->second);
                live_.erase(it);
            }
        }
        if (!taken) {
            ledger.remove(kind_, handle); // notes the fault
            return false;
        }
        return ledger.remove(kind_, handle);
    }
    // The live objects, for host-side clean-up.
    std::vector<T*> all()
    {
        std::lock_guard lock(mutex_);
        std::vector<T*> objects;
        for (auto& [token, object] : live_)
            objects.push_back(object.get());
        return objects;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::uintptr_t, std::unique_ptr<T>> live_;
    const char* kind_;
};

// Relocatable blocks behind PF handles and memory handles. A handle is the address of a cell that
// points to the block's bytes, as the plug-in expects; cells are never freed or reused, and a
// disposed block's cell holds null, so a stale handle is recognised and never reads freed memory.
class HandleBlocks {
public:
    // A new block of `size` zero bytes, counted in the ledger under `kind`.
    PF_Handle make(Ledger& ledger, A_HandleSize size, const char* kind);
    // Disposes a live block of `kind` (its outstanding locks with it); false when there is none.
    bool dispose(Ledger& ledger, const void* handle, const char* kind);
    bool isLive(const void* handle, const char* kind);
    // Locks a live block: its address, or null. Each lock is counted under "<kind> lock".
    void* lock(Ledger& ledger, const void* handle, const char* kind);
    // Unlocks a locked live block; false when it is not live or not locked.
    bool unlock(Ledger& ledger, const void* handle, const char* kind);
    // The size of a live block, or nothing.
    bool size(const void* handle, A_HandleSize& size);
    bool resize(const void* handle, A_HandleSize size);
    // A copy of the bytes of a live block (empty for any other handle).
    std::string bytes(const void* handle);
    bool write(const void* handle, const std::string& bytes);

private:
    struct Block {
        std::vector<unsigned char> bytes;
        int locks = 0;
        const char* kind;
    };
    Block* find(const void* handle, const char* kind);

    std::mutex mutex_;
    std::deque<void*> cells_;
    std::unordered_map<const void*, Block> live_;
};

} // namespace hostsim
