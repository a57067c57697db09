// PF handles and general-plug-in memory handles: blocks with a lock count, counted in the ledger.
#include "../HostInternals.h"
#include "../SuiteCommon.h"

#include <cstring>

namespace hostsim {
namespace {
using namespace detail;

// Backs both PF handles and AEGP memory handles with the internals' block store. Each block is
// made with one of two kind strings, and that kind is passed again to every later lock, unlock and
// dispose. Every make and every dispose goes through the ledger, so blocks are counted.
// Host::newMemHandle allocates one byte more than the string holds and writes the string's bytes
// into the block. The AEGP memory calls turn a failed dispose, a failed unlock or a handle that is
// not a live memory handle into A_Err_PARAMETER.
constexpr const char* pfHandle = "pf handle";
constexpr const char* memoryHandle = "memory handle";

HostInternals& in()
{
    return host().internals();
}

} // namespace

// Returns false when the block store does not dispose the handle as the given kind.
bool disposeBlock(const void* handle, const char* kind)
{
    return in().blocks.dispose(host().ledger(), handle, kind);
}

PF_Handle Host::newHandle(A_HandleSize size)
{
    return internals_->blocks.make(ledger_, size, pfHandle);
}

std::string handleBytes(PF_Handle handle)
{
    return in().blocks.bytes(handle);
}

AEGP_MemHandle Host::newMemHandle(const std::string& bytes)
{
    // The block is one byte longer than the string, so it has room past the written bytes.
    PF_Handle h = internals_->blocks.make(ledger_, bytes.size() + 1, memoryHandle);
    internals_->blocks.write(h, bytes);
    return reinterpret_cast<AEGP_MemHandle>(h);
}

void installHandleSuites(HostSuites& s)
{
    s.handle.host_new_handle = guard<PfCodes>([](A_HandleSize size) -> PF_Handle {
        auto o = record("host_new_handle", size);
        // With nullOut set, the call returns null without allocating anything, so nothing is
        // counted.
        if (o.code || o.nullOut)
            return nullptr;
        PF_Handle made = host().newHandle(size);
        host().log().noteResult(o, toText(made));
        return made;
    });
    s.handle.host_lock_handle = guard<PfCodes>([](PF_Handle h) -> void* {
        auto o = record("host_lock_handle", h);
        if (o.code || o.nullOut)
            return nullptr;
        return in().blocks.lock(host().ledger(), h, pfHandle);
    });
    s.handle.host_unlock_handle = guard<PfCodes>([](PF_Handle h) {
        record("host_unlock_handle", h);
        in().blocks.unlock(host().ledger(), h, pfHandle);
    });
    s.handle.host_dispose_handle = guard<PfCodes>([](PF_Handle h) {
        record("host_dispose_handle", h);
        // A null handle is ignored and leaves the ledger untouched.
        if (h && !disposeBlock(h, pfHandle))
            host().ledger().remove(pfHandle, h); // notes the fault
    });
    s.handle.host_get_handle_size = guard<PfCodes>([](PF_Handle h) -> A_HandleSize {
        record("host_get_handle_size", h);
        A_HandleSize size = 0;
        // An unknown handle reports a size of zero.
        return in().blocks.size(h, size) ? size : 0;
    });
    s.handle.host_resize_handle = guard<PfCodes>([](A_HandleSize size, PF_Handle* hp) -> PF_Err {
        auto o = record("host_resize_handle", size, hp);
        if (o.code)
            return o.code;
        // A null handle pointer or a failed resize gives PF_Err_BAD_CALLBACK_PARAM. The resize
        // receives *hp by value, so the caller's handle itself is never replaced.
        return hp && in().blocks.resize(*hp, size) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    });

    s.memory.AEGP_FreeMemHandle = guard<AegpCodes>([](AEGP_MemHandle h) -> A_Err {
        auto o = record("AEGP_FreeMemHandle", h);
        if (o.code)
            return o.code;
        return disposeBlock(h, memoryHandle) ? A_Err_NONE : A_Err_PARAMETER;
    });
    s.memory.AEGP_LockMemHandle = guard<AegpCodes>([](AEGP_MemHandle h, void** out) -> A_Err {
        auto o = record("AEGP_LockMemHandle", h, out);
        if (o.code)
            return o.code;
        // Liveness is checked first, so a block is locked only through a live memory handle.
        if (!out || !in().blocks.isLive(h, memoryHandle))
            return A_Err_PARAMETER;
        void* address = in().blocks.lock(host().ledger(), h, memoryHandle);
        *out = o.nullOut ? nullptr : address;
        return A_Err_NONE;
    });
    s.memory.AEGP_UnlockMemHandle = guard<AegpCodes>([](AEGP_MemHandle h) -> A_Err {
        auto o = record("AEGP_UnlockMemHandle", h);
        if (o.code)
            return o.code;
        return in().blocks.unlock(host().ledger(), h, memoryHandle) ? A_Err_NONE : A_Err_PARAMETER;
    });
}

} // namespace hostsim
