// The running analyses' map and the instances' keys into it.
#include "solidwatch/components/analysis/AnalysisUIData.h"

#include "utils/RecordText.h"

namespace solidwatch::components::analysis {
namespace {

using utils::Dynamic;

// Each key is built once on first use and shared by every later call.
const Dynamic::Primitive& analysisKey()
{
    static const Dynamic::Primitive key = Dynamic::Primitive::key("Analysis");
    return key;
}
const Dynamic::Primitive& freshKey()
{
    static const Dynamic::Primitive key = Dynamic::Primitive::key("fresh");
    return key;
}
const Dynamic::Primitive& uiDataKey()
{
    static const Dynamic::Primitive key = Dynamic::Primitive::key("analysisUIDataKey");
    return key;
}

// The map under "Analysis", made and stored when absent.
Dynamic::Map analysisMapOf(const Dynamic::Map& owner)
{
    // The sub-map is stored into the owner when it is absent, so reading it can add an entry.
    return owner.getOrPut(analysisKey(), [] { return Dynamic(Dynamic::Map()); }).toMap();
}

} // namespace

std::string AnalysisUIDataKey::toString() const
{
    return utils::RecordText("AnalysisUIDataKey").field("key", key).str();
}

// A single map for the whole process, built on first call; it is reserved for 8 entries so that a
// few concurrent runs cause no rehash.
AnalysisUIDataMap& analysisUIData()
{
    static AnalysisUIDataMap map = [] {
        AnalysisUIDataMap made;
        made.reserve(8);
        return made;
    }();
    return map;
}

// Both maps get their "Analysis" sub-map made if it is absent, so building the properties may
// change the instance's data.
AnalysisProperties::AnalysisProperties(utils::Dynamic::Map extra, utils::Dynamic::Map resetableExtra)
    : extra_(analysisMapOf(extra)), resetableExtra_(analysisMapOf(resetableExtra))
{}

bool AnalysisProperties::fresh() const
{
    const std::optional<Dynamic> value = extra_.get(freshKey());
    // An instance with no flag counts as fresh; only a stored false makes it not fresh.
    return !value || value->toPrimitive().fields().boolValue;
}

void AnalysisProperties::setFresh(bool fresh) const
{
    extra_.put(freshKey(), Dynamic::Primitive::ofBool(fresh));
}

std::optional<std::int32_t> AnalysisProperties::analysisUIDataKeyField() const
{
    // Read from the resetable map; an absent field means the instance is not tied to any run.
    const std::optional<Dynamic> value = resetableExtra_.get(uiDataKey());
    if (!value) {
        return std::nullopt;
    }
    return value->toPrimitive().fields().intValue;
}

void AnalysisProperties::setAnalysisUIDataKeyField(std::optional<std::int32_t> key) const
{
    // Nullopt removes the field rather than storing a marker value.
    if (key) {
        resetableExtra_.put(uiDataKey(), Dynamic::Primitive::ofInt(*key));
    } else {
        resetableExtra_.remove(uiDataKey());
    }
}

AnalysisProperties properties(framework::effect::PFEffect& effect)
{
    return AnalysisProperties(effect.extra(), effect.resetableExtra());
}

// A key whose run has left the map is stale: it is cleared right away, so this read can change the
// instance's data. The pair returned is a copy of the map entry.
std::optional<std::pair<AnalysisUIDataKey, AnalysisUIData>> getAnalysisUIData(const AnalysisProperties& properties)
{
    const std::optional<std::int32_t> key = properties.analysisUIDataKeyField();
    if (!key) {
        return std::nullopt;
    }
    const auto found = analysisUIData().find(AnalysisUIDataKey{*key});
    if (found == analysisUIData().end()) {
        removeAnalysisUIData(properties);
        return std::nullopt;
    }
    return *found;
}

// Looks up the run by its raw key without touching any instance.
std::optional<AnalysisUIData> getAnalysisUIData(std::int32_t key)
{
    const auto found = analysisUIData().find(AnalysisUIDataKey{key});
    if (found == analysisUIData().end()) {
        return std::nullopt;
    }
    return found->second;
}

void putAnalysisUIData(std::int32_t key, AnalysisUIData data)
{
    // Replaced, not assigned: the kept identities can't be assigned.
    analysisUIData().erase(AnalysisUIDataKey{key});
    // Because the entry was just erased, emplace always inserts here.
    analysisUIData().emplace(AnalysisUIDataKey{key}, std::move(data));
}

void setAnalysisUIData(const AnalysisProperties& properties, std::int32_t key, AnalysisUIData data)
{
    // The instance's field is set before the map entry; both use the same key.
    properties.setAnalysisUIDataKeyField(key);
    putAnalysisUIData(key, std::move(data));
}

// Erases the run's whole map entry, not only this instance's link. Another instance still holding
// the key finds no entry later and clears its own field through the lookup above.
void removeAnalysisUIData(const AnalysisProperties& properties)
{
    if (const std::optional<std::int32_t> key = properties.analysisUIDataKeyField()) {
        analysisUIData().erase(AnalysisUIDataKey{*key});
    }
    properties.setAnalysisUIDataKeyField(std::nullopt);
}

} // namespace solidwatch::components::analysis
