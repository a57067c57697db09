// Building the id-to-index mapping of an effect from its element tree.
#include "framework/ecw/ParamInfoStorage.h"

#include "utils/Exceptions.h"

namespace framework::ecw {

std::int32_t hostIndexOf(const EcwParamInfoStorage& storage, const params::ParamId& id)
{
    const auto entry = storage.byParamId.find(id);
    if (entry == storage.byParamId.end()) {
        // Looking up an undeclared id throws rather than returning a default index.
        throw utils::NullReferenceException("The effect declares no parameter " + id.toString() + ".");
    }
    return entry->second.index;
}

void ParamsContextCollector::count(const params::ParamId& id)
{
    // Each counted id takes the next index, so indices follow the order of the walk.
    entries_.push_back(EcwParamEntry{id, next_++});
}

void ParamsContextCollector::collect(const std::vector<std::shared_ptr<EcwElement>>& elements)
{
    for (const auto& element : elements) {
        collect(*element);
    }
}

void ParamsContextCollector::collect(const EcwElement& element)
{
    visitElement(
        element, [this](const EcwRoot& root) { collect(root.children); },
        [this](const EcwTopic& topic) {
            // A topic takes two indices, one for its start and one for its end marker, and these
            // bracket its children. For example, a topic holding one slider yields start, slider
            // and end at three consecutive indices.
            count(topic.paramId);
            collect(topic.children);
            count(topicEndId(topic.paramId));
        },
        [this](const auto& parameter) { count(parameter.paramId); });
}

params::ParamId topicEndId(const params::ParamId& topic)
{
    // The end marker's id is derived from the topic's own id; for example, a topic whose id text
    // is X gets TOPIC-END-X.
    return params::ParamId("TOPIC-END-" + topic.toString());
}

EcwParamInfoStorage collectContext(const EcwRoot& root)
{
    ParamsContextCollector collector;
    collector.collect(root);
    EcwParamInfoStorage storage;
    for (const EcwParamEntry& entry : collector.entries()) {
        // insert_or_assign keeps the last entry for a repeated id or index, while count still
        // counts every collected entry.
        storage.byIndex.insert_or_assign(entry.index, entry);
        storage.byParamId.insert_or_assign(entry.paramId, entry);
    }
    storage.count = static_cast<std::int32_t>(collector.entries().size());
    return storage;
}

} // namespace framework::ecw
