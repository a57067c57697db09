// The replay's bound on memory: every operator new of the process is counted, and one input that asks
// for more at once, or in all, than any reader needs for the small inputs of the corpus ends the run
// loudly. A claimed length that a reader sizes memory by before checking it against the bytes present
// (a huge allocation, or a timeout as the memory is filled) then fails the replay on any machine,
// however much memory it has and however fast it is. The fuzz build leaves operator new to libFuzzer,
// which bounds memory by its own limits, and the AddressSanitizer build to ASan, whose new and delete
// checks a replacement would hide; there the replay tests set the same bounds in ASAN_OPTIONS
// (fuzz/CMakeLists.txt).
#include "ReplayAllocations.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// The largest the corpus takes is 16 MiB at once (Assimp's read buffer) and about 20 MiB in all (a face
// tracker state with its face model).
constexpr std::size_t LARGEST_ALLOCATION = std::size_t(64) << 20;
constexpr std::size_t ALLOCATED_PER_INPUT = std::size_t(512) << 20;

std::atomic<std::size_t> allocatedInInput{0};

void* allocate(std::size_t size, std::size_t alignment)
{
    const std::size_t allocated = allocatedInInput.fetch_add(size, std::memory_order_relaxed) + size;
    if (size > LARGEST_ALLOCATION || allocated > ALLOCATED_PER_INPUT) {
        std::fprintf(stderr, "replay: %zu bytes asked for at once, %zu in this input: more than a reader needs\n",
                     size, allocated);
        std::abort();
    }
    // A request of 0 bytes is valid and gets memory of its own: aligned_alloc and malloc may give null for 0.
    const std::size_t bytes = size == 0 ? 1 : size;
    void* memory = alignment > alignof(std::max_align_t)
                       ? std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment)
                       : std::malloc(bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

namespace fuzz {

void startInput()
{
    allocatedInInput.store(0, std::memory_order_relaxed);
}

} // namespace fuzz

void* operator new(std::size_t size)
{
    return allocate(size, 0);
}
void* operator new[](std::size_t size)
{
    return allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
