// Thread-safe ledger of every host object the simulated host hands to a plug-in, by kind, so a test
// can prove that each one came back exactly once.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace hostsim {

class Ledger {
public:
    // Records one object of `kind` handed out. The same key may be outstanding several times.
    void add(const std::string& kind, const void* key);
    // Records the return of one object; answers false (and notes a fault) when none was outstanding.
    bool remove(const std::string& kind, const void* key);
    bool holds(const std::string& kind, const void* key) const;
    // Records a use of an object of `kind` that is not outstanding (released, or never handed out).
    void noteUseOfAbsent(const std::string& kind, const void* key);

    std::size_t outstanding() const;
    std::size_t outstanding(const std::string& kind) const;
    // One line per kind with objects still out, e.g. "stream: 2"; empty when the ledger is at zero.
    std::string report() const;
    // Returns and uses of objects that were never handed out or were already returned, in order.
    std::vector<std::string> faults() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::multimap<const void*, int>> out_;
    std::vector<std::string> faults_;
};

} // namespace hostsim
