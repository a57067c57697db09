// The mapping between an effect's parameter ids and host parameter indices, built once per effect
// from its element tree in the order of the declaration: 0 the input layer, 1 the anchor, the layout
// in pre-order with two indices per topic (its start, and its end under "TOPIC-END-" + the topic id's
// text form), last the events receiver.
#pragma once

#include "framework/EcwElements.h"

#include "params/ParamId.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace framework::ecw {

struct EcwParamEntry {
    params::ParamId paramId;
    std::int32_t index = 0; // the host parameter index

    friend bool operator==(const EcwParamEntry&, const EcwParamEntry&) = default;
    std::int32_t hashCode() const { return utils::hashStep(paramId.hashCode(), index); }
    std::string toString() const
    {
        return utils::RecordText("EcwParamEntry").field("paramId", paramId).field("index", index).str();
    }
};

struct EcwParamInfoStorage {
    std::unordered_map<std::int32_t, EcwParamEntry> byIndex;
    // An id used twice keeps its later entry.
    std::unordered_map<params::ParamId, EcwParamEntry> byParamId;
    std::int32_t count = 0; // host parameters, the input layer included
};

// The host index of a declared id; an undeclared one is a null-reference error naming it.
std::int32_t hostIndexOf(const EcwParamInfoStorage& storage, const params::ParamId& id);

// Collects entries in declaration order.
class ParamsContextCollector {
public:
    // Adds (id, next index) and advances the next index.
    void count(const params::ParamId& id);
    // A topic counts its id, its children and its group-end id; the root its children; any other
    // element its id.
    void collect(const EcwElement& element);
    void collect(const std::vector<std::shared_ptr<EcwElement>>& elements);

    const std::vector<EcwParamEntry>& entries() const { return entries_; }

private:
    std::vector<EcwParamEntry> entries_;
    std::int32_t next_ = 0;
};

// The id under which a topic's group end is stored: "TOPIC-END-ParamId(id=Results)".
params::ParamId topicEndId(const params::ParamId& topic);

EcwParamInfoStorage collectContext(const EcwRoot& root);

} // namespace framework::ecw

template <>
struct std::hash<framework::ecw::EcwParamEntry> : utils::HashCodeHasher {};
