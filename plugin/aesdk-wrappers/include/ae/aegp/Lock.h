// Read access to the bytes behind a host memory handle, and the texts kept in such handles.
#pragma once

#include "ae/HostErrors.h"
#include "ae/aegp/HostCall.h"

#include "hostsdk/General.h"

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace ae::aegp {

// Locks `handle`, runs `block` on the locked bytes (as `const Unit*`) and unlocks, whatever happens.
// Both suite functions are looked up before the lock, so a missing unlock never leaves a lock behind.
// A null locked address is a null-reference error. When the block fails and the unlock fails too, the
// unlock's host error takes the block's place. The handle is not freed.
template <class Unit, class F>
auto lock(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle, F&& block) -> std::invoke_result_t<F&, const Unit*>
{
    using R = std::invoke_result_t<F&, const Unit*>;
    const auto lockHandle = AE_SUITE_CALL(memory, AEGP_LockMemHandle);
    const auto unlockHandle = AE_SUITE_CALL(memory, AEGP_UnlockMemHandle);
    void* address = nullptr;
    checkAErr(lockHandle(handle, &address));
    auto unlock = [&] { return unlockHandle(handle); };
    auto run = [&]() -> R {
        if (!address) {
            throw utils::NullReferenceException();
        }
        return block(static_cast<const Unit*>(address));
    };
    if constexpr (std::is_void_v<R>) {
        try {
            run();
        } catch (...) {
            checkAErr(unlock());
            throw;
        }
        checkAErr(unlock());
    } else {
        std::optional<R> result;
        try {
            result.emplace(run());
        } catch (...) {
            checkAErr(unlock());
            throw;
        }
        checkAErr(unlock());
        return std::move(*result);
    }
}

// The NUL-terminated UTF-16 text at `units`, as UTF-8.
std::string utf16ToUtf8(const A_UTF16Char* units);
// The text as UTF-16 code units followed by one zero unit.
std::u16string utf8ToUtf16z(std::string_view text);

// The NUL-terminated UTF-16 text in a memory handle, read under a lock. Neither null-checks nor frees
// the handle.
std::string readUtf16Handle(const AEGP_MemorySuite1& memory, AEGP_MemHandle handle);

// The texts of two memory handles the host gave in one call, each read by `read`; a null handle is a
// null-reference error. Both non-null handles are freed on every path, the first one first, and the
// first failure (of a read or a free) is raised after that.
std::pair<std::string, std::string> readAndFreeBoth(const AEGP_MemorySuite1& memory, AEGP_MemHandle first,
                                                    AEGP_MemHandle second,
                                                    std::string (*read)(const AEGP_MemorySuite1&, AEGP_MemHandle));

} // namespace ae::aegp
