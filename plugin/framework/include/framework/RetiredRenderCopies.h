// The render copies last published by records whose references were released (Sequence Flatten,
// Setdown). The host hands each render its own copy of the sequence-data handle when the render starts,
// so a render that reads after the release still holds the released reference: it reads the copy kept
// here. Only the newest few are kept, so memory stays bounded; a render that reads after that many
// later releases finds nothing. References are never issued twice in a process, so a kept reference
// never stands for a later record. Thread-safe.
#pragma once

#include "framework/EcwPluginData.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace framework {

class RetiredRenderCopies {
public:
    static constexpr std::size_t defaultCapacity = 16;

    explicit RetiredRenderCopies(std::size_t capacity = defaultCapacity);

    // Keeps `copy` under `reference`, dropping the oldest kept copy when the table is full. A null
    // reference or copy is ignored.
    void retire(const void* reference, std::shared_ptr<const EcwPluginRenderCopy> copy);
    // The copy kept under `reference`, or null.
    std::shared_ptr<const EcwPluginRenderCopy> find(const void* reference) const;
    std::size_t size() const;

    // The table of the process's sequence data.
    static RetiredRenderCopies& ofProcess();

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::pair<const void*, std::shared_ptr<const EcwPluginRenderCopy>>> copies_; // oldest first
};

} // namespace framework
