// The warnings store.
#include "wn/WarningsManager.h"

namespace wn {

namespace {
std::int64_t systemMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

WarningsManager::WarningsManager() : WarningsManager(Clock(&systemMicroseconds)) {}

WarningsManager::WarningsManager(Clock clock) : now(std::move(clock)) {}

void WarningsManager::addWarning(std::string const& key, std::string const& text, unsigned long timeoutSeconds,
                                 bool isHeld)
{
    // A key already active only has its text replaced; no timeout check is made, and `changes`
    // grows only when the text differs.
    if (auto found = active.find(key); found != active.end()) {
        if (found->second.text != text) {
            found->second.text = text;
            ++changes;
        }
        return;
    }
    if (!checkTimeout(key, timeoutSeconds)) {
        return;
    }
    // A held warning whose key is not released is kept by its text in `held` and does not become
    // active.
    if (isHeld && !released.contains(key)) {
        held.insert(text);
        return;
    }
    // A nonzero timeout marks the active warning; a new key is counted as one change.
    active[key] = ActiveWarning{text, timeoutSeconds != 0};
    ++changes;
}

void WarningsManager::removeWarning(std::string const& key)
{
    // Only an actual removal counts as a change.
    if (active.erase(key) != 0) {
        ++changes;
    }
}

// The first call for a key passes and sets its deadline to now plus the timeout. With timeout 5 s
// at 10 s, a call at 12 s fails and one at 15 s passes and moves the deadline to 20 s. With
// timeout 0 the deadline is the time of the call itself, so later calls pass.
bool WarningsManager::checkTimeout(std::string const& key, unsigned long timeoutSeconds)
{
    const std::int64_t current = now();
    const std::int64_t next = current + static_cast<std::int64_t>(timeoutSeconds) * 1'000'000;
    auto found = deadlines.find(key);
    if (found == deadlines.end()) {
        deadlines.emplace(key, next);
        return true;
    }
    if (current < found->second) {
        return false;
    }
    found->second = next;
    return true;
}

} // namespace wn
