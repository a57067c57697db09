// The received texts waiting to be polled: filled on the I/O thread, emptied by the poller, bounded.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace libtessary::detail {

class WaitingTexts {
public:
    explicit WaitingTexts(std::size_t capacity) : capacity_(capacity) {}

    // False, and the text is dropped, when `capacity` texts wait already.
    bool push(std::string text)
    {
        const std::lock_guard lock(mutex_);
        if (texts_.size() >= capacity_) {
            return false;
        }
        texts_.push_back(std::move(text));
        return true;
    }

    // The oldest text, or none.
    std::optional<std::string> pop()
    {
        const std::lock_guard lock(mutex_);
        if (texts_.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> text(std::move(texts_.front()));
        texts_.pop_front();
        return text;
    }

    std::size_t size() const
    {
        const std::lock_guard lock(mutex_);
        return texts_.size();
    }

private:
    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<std::string> texts_;
};

} // namespace libtessary::detail
