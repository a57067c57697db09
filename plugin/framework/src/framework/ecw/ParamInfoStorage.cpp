// Building the id-to-index mapping of an effect from its element tree.
#include "framework/ecw/ParamInfoStorage.h"

namespace framework::ecw {

void ParamsContextCollector::count(const params::ParamId& id)
{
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
    if (const auto* root = dynamic_cast<const EcwRoot*>(&element)) {
        collect(root->children);
    } else if (const auto* topic = dynamic_cast<const EcwTopic*>(&element)) {
        count(topic->paramId);
        collect(topic->children);
        count(topicEndId(topic->paramId));
    } else {
        count(element.paramId);
    }
}

params::ParamId topicEndId(const params::ParamId& topic)
{
    return params::ParamId("TOPIC-END-" + topic.toString());
}

EcwParamInfoStorage collectContext(const EcwRoot& root)
{
    ParamsContextCollector collector;
    collector.collect(root);
    EcwParamInfoStorage storage;
    for (const EcwParamEntry& entry : collector.entries()) {
        storage.byIndex.insert_or_assign(entry.index, entry);
        storage.byParamId.insert_or_assign(entry.paramId, entry);
    }
    storage.count = static_cast<std::int32_t>(collector.entries().size());
    return storage;
}

} // namespace framework::ecw
