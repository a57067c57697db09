// The process-wide table of host suites: for each suite record type, the name and the version under
// which it is asked of the host (not always the number in the record's name).
#pragma once

#include <cstdint>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace ae {

struct SuiteEntry {
    std::string name;
    std::int32_t version;
};

class SuiteTable {
public:
    // The entry of a record type; null when the table has none.
    const SuiteEntry* find(std::type_index record) const;
    template <class Suite>
    const SuiteEntry* find() const
    {
        return find(std::type_index(typeid(Suite)));
    }
    // Record types in table order.
    const std::vector<std::type_index>& order() const { return order_; }

private:
    friend const SuiteTable& suites();
    SuiteTable() = default;
    void add(std::type_index record, std::string name, std::int32_t version);

    std::unordered_map<std::type_index, SuiteEntry> entries_;
    std::vector<std::type_index> order_;
};

// Built once, on first use, safely against concurrent first use.
const SuiteTable& suites();

} // namespace ae
