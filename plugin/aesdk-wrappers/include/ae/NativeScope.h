// Scratch memory for one host call: out-values and C strings handed to the host live here and are
// freed together when the scope ends, on every way out of the call.
#pragma once

#include "hostsdk/Basic.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ae {

class NativeScope {
public:
    NativeScope() = default;
    NativeScope(const NativeScope&) = delete;
    NativeScope& operator=(const NativeScope&) = delete;

    // Room for one zero-filled T, valid as long as the scope.
    template <class T>
    T* allocate()
    {
        static_assert(std::is_trivially_destructible_v<T>, "scratch values are plain records");
        auto block = std::make_unique<T>();
        T* address = block.get();
        blocks_.emplace_back(block.release(), [](void* p) { delete static_cast<T*>(p); });
        return address;
    }

    // A NUL-terminated copy of the text, in the host's character type.
    const A_char* cString(std::string_view text)
    {
        auto block = std::make_unique<A_char[]>(text.size() + 1);
        std::memcpy(block.get(), text.data(), text.size());
        const A_char* address = block.get();
        blocks_.emplace_back(block.release(), [](void* p) { delete[] static_cast<A_char*>(p); });
        return address;
    }

private:
    std::vector<std::unique_ptr<void, void (*)(void*)>> blocks_;
};

} // namespace ae
