// Handle values and the blocks behind PF handles and memory handles.
#include "HandleTables.h"

#include <cstring>

namespace hostsim {

std::uintptr_t newToken()
{
    // Odd multiples of 16 far from small integers: no null, no pointer the plug-in could mistake for
    // one of its own, and a process-wide count, so handles of an earlier host are refused too.
    static std::atomic<std::uintptr_t> next{0x7a0000};
    // The count steps by 16 from a base whose low four bits are zero, and | 8 sets bit 3, so every
    // value is nonzero and distinct.
    return next.fetch_add(16) | 0x8;
}

PF_Handle HandleBlocks::make(Ledger& ledger, A_HandleSize size, const char* kind)
{
    PF_Handle handle = nullptr;
    {
        std::lock_guard lock(mutex_);
        // cells_ is a deque, so emplace_back never moves earlier cells, and the cell's address can
        // serve as a stable handle.
        void*& cell = cells_.emplace_back(nullptr);
        handle = &cell;
        Block& block = live_[handle];
        block.bytes.assign(size, 0);
        block.kind = kind;
        cell = block.bytes.data();
    }
    ledger.add(kind, handle);
    return handle;
}

HandleBlocks::Block* HandleBlocks::find(const void* handle, const char* kind)
{
    // Callers hold mutex_. A null kind matches any kind, and kinds are compared by text, not by
    // pointer.
    auto it = live_.find(handle);
    return it != live_.end() && (!kind || std::strcmp(it->second.kind, kind) == 0) ? &it->second : nullptr;
}

bool HandleBlocks::dispose(Ledger& ledger, const void* handle, const char* kind)
{
    int locks = 0;
    {
        std::lock_guard lock(mutex_);
        Block* block = find(handle, kind);
        if (!block)
            return false;
        locks = block->locks;
        *static_cast<void**>(const_cast<void*>(handle)) = nullptr;
        live_.erase(handle);
    }
    for (int i = 0; i < locks; ++i)
        ledger.remove(std::string(kind) + " lock", handle);
    return ledger.remove(kind, handle);
}

bool HandleBlocks::isLive(const void* handle, const char* kind)
{
    std::lock_guard lock(mutex_);
    return find(handle, kind) != nullptr;
}

void* HandleBlocks::lock(Ledger& ledger, const void* handle, const char* kind)
{
    void* address = nullptr;
    {
        std::lock_guard lock(mutex_);
        Block* block = find(handle, kind);
        if (!block)
            return nullptr;
        // Locks are counted so unlock can refuse an unlocked block and resize can refuse a locked
        // one.
        ++block->locks;
        address = block->bytes.data();
    }
    ledger.add(std::string(kind) + " lock", handle);
    return address;
}

bool HandleBlocks::unlock(Ledger& ledger, const void* handle, const char* kind)
{
    {
        std::lock_guard lock(mutex_);
        Block* block = find(handle, kind);
        if (!block || block->locks == 0)
            return false;
        --block->locks;
    }
    return ledger.remove(std::string(kind) + " lock", handle);
}

bool HandleBlocks::size(const void* handle, A_HandleSize& size)
{
    std::lock_guard lock(mutex_);
    Block* block = find(handle, nullptr);
    if (block)
        size = block->bytes.size();
    return block != nullptr;
}

bool HandleBlocks::resize(const void* handle, A_HandleSize size)
{
    std::lock_guard lock(mutex_);
    Block* block = find(handle, nullptr);
    if (!block || block->locks > 0) // a locked block can't move
        return false;
    // Growing fills the new bytes with zeros. The vector may move its storage, so the cell is
    // repointed at the new address.
    block->bytes.resize(size);
    *static_cast<void**>(const_cast<void*>(handle)) = block->bytes.data();
    return true;
}

std::string HandleBlocks::bytes(const void* handle)
{
    std::lock_guard lock(mutex_);
    Block* block = find(handle, nullptr);
    return block ? std::string(block->bytes.begin(), block->bytes.end()) : std::string();
}

bool HandleBlocks::write(const void* handle, const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    Block* block = find(handle, nullptr);
    // Shorter data overwrites only the first bytes and leaves the rest. Data longer than the block
    // is refused.
    if (!block || block->bytes.size() < bytes.size())
        return false;
    std::memcpy(block->bytes.data(), bytes.data(), bytes.size());
    return true;
}

} // namespace hostsim
