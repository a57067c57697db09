// The bounded table of the render copies of released references.
#include "framework/RetiredRenderCopies.h"

#include <algorithm>

namespace framework {

RetiredRenderCopies::RetiredRenderCopies(std::size_t capacity) : capacity_(capacity) {}

void RetiredRenderCopies::retire(const void* reference, std::shared_ptr<const EcwPluginRenderCopy> copy)
{
    if (!reference || !copy || capacity_ == 0) {
        return;
    }
    std::shared_ptr<const EcwPluginRenderCopy> dropped; // ends after the lock
    const std::lock_guard lock(mutex_);
    if (copies_.size() == capacity_) {
        dropped = std::move(copies_.front().second);
        copies_.pop_front();
    }
    copies_.emplace_back(reference, std::move(copy));
}

std::shared_ptr<const EcwPluginRenderCopy> RetiredRenderCopies::find(const void* reference) const
{
    if (!reference) {
        return nullptr;
    }
    const std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(copies_.begin(), copies_.end(), [reference](const auto& kept) { return kept.first == reference; });
    return found == copies_.end() ? nullptr : found->second;
}

std::size_t RetiredRenderCopies::size() const
{
    const std::lock_guard lock(mutex_);
    return copies_.size();
}

RetiredRenderCopies& RetiredRenderCopies::ofProcess()
{
    // Never destroyed: a render thread may still read it while the process ends.
    static RetiredRenderCopies* const table = new RetiredRenderCopies();
    return *table;
}

} // namespace framework
