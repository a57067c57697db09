// Bookkeeping of handed-out host objects.
#include "hostsim/Ledger.h"

#include <sstream>

namespace hostsim {

void Ledger::add(const std::string& kind, const void* key)
{
    std::lock_guard lock(mutex_);
    // emplace leaves an existing key alone, so adding the same key twice keeps one entry, and a
    // single remove clears it.
    out_[kind].emplace(key, 0);
}

bool Ledger::remove(const std::string& kind, const void* key)
{
    std::lock_guard lock(mutex_);
    auto kindIt = out_.find(kind);
    if (kindIt != out_.end()) {
        auto it = kindIt->second.find(key);
        if (it != kindIt->second.end()) {
            kindIt->second.erase(it);
            return true;
        }
    }
    // Reached for an unknown kind or an unknown key. The mismatch is recorded as a fault and
    // reported by returning false rather than by throwing.
    std::ostringstream text;
    text << kind << " " << key << " returned but not outstanding";
    faults_.push_back(text.str());
    return false;
}

void Ledger::noteUseOfAbsent(const std::string& kind, const void* key)
{
    // The text is formatted before the lock is taken, so only the push_back runs under the mutex.
    std::ostringstream text;
    text << kind << " " << key << " used but not outstanding";
    std::lock_guard lock(mutex_);
    faults_.push_back(text.str());
}

bool Ledger::holds(const std::string& kind, const void* key) const
{
    std::lock_guard lock(mutex_);
    auto it = out_.find(kind);
    return it != out_.end() && it->second.count(key) > 0;
}

std::size_t Ledger::outstanding() const
{
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const auto& [kind, keys] : out_)
        total += keys.size();
    return total;
}

std::size_t Ledger::outstanding(const std::string& kind) const
{
    std::lock_guard lock(mutex_);
    auto it = out_.find(kind);
    // An unknown kind counts as 0 and isn't inserted into the map.
    return it == out_.end() ? 0 : it->second.size();
}

std::string Ledger::report() const
{
    std::lock_guard lock(mutex_);
    std::ostringstream text;
    // Kinds whose keys have all been returned are left out, and each remaining kind gets one line,
    // e.g. "stream: 2".
    for (const auto& [kind, keys] : out_)
        if (!keys.empty())
            text << kind << ": " << keys.size() << "\n";
    return text.str();
}

std::vector<std::string> Ledger::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

} // namespace hostsim
