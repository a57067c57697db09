// PF handles and general-plug-in memory handles: blocks with a lock count, counted in the ledger.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <cstring>

namespace hostsim {
namespace {
using namespace detail;

HostInternals& in()
{
    return host().internals();
}

PF_Handle newBlock(A_HandleSize size, const char* kind)
{
    auto block = std::make_unique<HandleBlock>();
    block->bytes.assign(size, 0);
    block->pointer = block->bytes.data();
    auto handle = reinterpret_cast<PF_Handle>(&block->pointer);
    std::lock_guard lock(in().mutex);
    in().handles[handle] = std::move(block);
    host().ledger().add(kind, handle);
    return handle;
}

} // namespace

bool disposeBlock(const void* handle, const char* kind)
{
    std::lock_guard lock(in().mutex);
    auto it = in().handles.find(handle);
    if (it == in().handles.end())
        return false;
    for (int i = 0; i < it->second->locks; ++i)
        host().ledger().remove(std::string(kind) + " lock", handle);
    in().handles.erase(it);
    return host().ledger().remove(kind, handle);
}

PF_Handle Host::newHandle(A_HandleSize size)
{
    return newBlock(size, "pf handle");
}

std::string handleBytes(PF_Handle handle)
{
    HandleBlock* b = host().internals().block(handle);
    return b ? std::string(b->bytes.begin(), b->bytes.end()) : std::string();
}

AEGP_MemHandle Host::newMemHandle(const std::string& bytes)
{
    PF_Handle h = newBlock(bytes.size() + 1, "memory handle");
    std::memcpy(*h, bytes.data(), bytes.size());
    return reinterpret_cast<AEGP_MemHandle>(h);
}

void installHandleSuites(HostSuites& s)
{
    HOSTSIM_FILL_STUBS(s.handle, PF_HANDLE_SUITE1_FUNCTIONS);
    s.handle.host_new_handle = [](A_HandleSize size) -> PF_Handle {
        auto o = record("host_new_handle", size);
        if (o.code || o.nullOut)
            return nullptr;
        return newBlock(size, "pf handle");
    };
    s.handle.host_lock_handle = [](PF_Handle h) -> void* {
        auto o = record("host_lock_handle", h);
        HandleBlock* b = in().block(h);
        if (o.code || o.nullOut || !b)
            return nullptr;
        ++b->locks;
        host().ledger().add("pf handle lock", h);
        return b->pointer;
    };
    s.handle.host_unlock_handle = [](PF_Handle h) {
        record("host_unlock_handle", h);
        HandleBlock* b = in().block(h);
        if (b && b->locks > 0) {
            --b->locks;
            host().ledger().remove("pf handle lock", h);
        }
    };
    s.handle.host_dispose_handle = [](PF_Handle h) {
        record("host_dispose_handle", h);
        if (h && !disposeBlock(h, "pf handle"))
            host().ledger().remove("pf handle", h); // notes the fault
    };
    s.handle.host_get_handle_size = [](PF_Handle h) -> A_HandleSize {
        record("host_get_handle_size", h);
        HandleBlock* b = in().block(h);
        return b ? b->bytes.size() : 0;
    };
    s.handle.host_resize_handle = [](A_HandleSize size, PF_Handle* hp) -> PF_Err {
        auto o = record("host_resize_handle", size, hp);
        if (o.code)
            return o.code;
        HandleBlock* b = hp ? in().block(*hp) : nullptr;
        if (!b)
            return PF_Err_BAD_CALLBACK_PARAM;
        b->bytes.resize(size);
        b->pointer = b->bytes.data();
        return PF_Err_NONE;
    };

    HOSTSIM_FILL_STUBS(s.memory, AEGP_MEMORY_SUITE1_FUNCTIONS);
    s.memory.AEGP_NewMemHandle = [](AEGP_PluginID id, const A_char* what, A_HandleSize size, AEGP_MemFlag flags,
                                    AEGP_MemHandle* out) -> A_Err {
        return answer(record("AEGP_NewMemHandle", id, what, size, flags, out), out,
                      [&] { return reinterpret_cast<AEGP_MemHandle>(newBlock(size, "memory handle")); });
    };
    s.memory.AEGP_FreeMemHandle = [](AEGP_MemHandle h) -> A_Err {
        auto o = record("AEGP_FreeMemHandle", h);
        if (o.code)
            return o.code;
        return disposeBlock(h, "memory handle") ? A_Err_NONE : A_Err_PARAMETER;
    };
    s.memory.AEGP_LockMemHandle = [](AEGP_MemHandle h, void** out) -> A_Err {
        auto o = record("AEGP_LockMemHandle", h, out);
        if (o.code)
            return o.code;
        HandleBlock* b = in().block(h);
        if (!b)
            return A_Err_PARAMETER;
        ++b->locks;
        host().ledger().add("memory handle lock", h);
        *out = o.nullOut ? nullptr : b->pointer;
        return A_Err_NONE;
    };
    s.memory.AEGP_UnlockMemHandle = [](AEGP_MemHandle h) -> A_Err {
        auto o = record("AEGP_UnlockMemHandle", h);
        if (o.code)
            return o.code;
        HandleBlock* b = in().block(h);
        if (!b || b->locks == 0)
            return A_Err_PARAMETER;
        --b->locks;
        host().ledger().remove("memory handle lock", h);
        return A_Err_NONE;
    };
    s.memory.AEGP_GetMemHandleSize = [](AEGP_MemHandle h, A_HandleSize* size) -> A_Err {
        auto o = record("AEGP_GetMemHandleSize", h, size);
        if (o.code)
            return o.code;
        HandleBlock* b = in().block(h);
        if (!b)
            return A_Err_PARAMETER;
        return answer(o, size, [&] { return b->bytes.size(); });
    };
}

} // namespace hostsim
