// Fast keyframe removal through the host's selection.
#include "components/utils/RemoveKeyframes.h"

#include "components/utils/StreamData.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Collection.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Item.h"
#include "ae/aegp/ParamStream.h"
#include "ae/aegp/Script.h"
#include "utils/Exceptions.h"

#include <optional>

namespace components::utils {
namespace {

// Host commands: empty the selection; delete what is selected.
constexpr A_long deselectAllCommand = 2004;
// This command runs inside the generated script, after the composition has been opened in a
// viewer, so the deletion applies to that composition's selection.
constexpr A_long deleteCommand = 21;

// Finds the composition item by id (items count from 1), opens it and deletes the selection.
std::string removeKeyframesScript(std::int32_t compItemId)
{
    // The item id is inserted as a decimal literal, and the lookup walks project items from 1
    // through items.length, matching on the id.
    return "function getItemByID(itemID) {\n"
           "   var items = app.project.items;\n"
           "   var n = items.length;\n"
           "   for (var i = 1; i <= n; i++) {\n"
           "       var item = items[i];\n"
           "       if (item.id == itemID) {\n"
           "           return item;\n"
           "       }\n"
           "   }\n"
           "\n"
           "   return null;\n"
           "}\n"
           "\n"
           "function removeKeyframes(itemID) {\n"
           "   getItemByID(itemID).openInViewer();\n"
           "   app.executeCommand(" +
           std::to_string(deleteCommand) +
           ");\n"
           "}\n"
           "\n"
           "removeKeyframes(" +
           std::to_string(compItemId) + ");\n";
}

// The keyframes of `stream` whose frames lie in from..to; none when no keyframe does.
std::optional<StreamData> keyframesInRange(const ae::aegp::ParamStream& stream, ae::LayerFrame from,
                                           ae::LayerFrame to, std::int32_t paramIndex)
{
    // A stream with no keyframes can have nothing in any range.
    const std::int32_t n = stream.keyframesCount();
    if (n <= 0) {
        return std::nullopt;
    }
    A_Time scratch{0, 0};
    // The whole range lies after the last keyframe or before the first one, so no keyframe can
    // fall inside it; scratch only receives the times the lookups write.
    if (stream.getLayerFrame(n - 1, scratch) < from || to < stream.getLayerFrame(0, scratch)) {
        return std::nullopt;
    }
    // Between two neighbouring keyframes the first index lies above the last: nothing is selected.
    return StreamData{stream.findFromIndex(from, 0, n - 1), stream.findToIndex(to, 0, n - 1), paramIndex};
}

// Builds one collection entry that names keyframe keyIndex of parameter paramIndex, belonging to
// effect effectIndex on the given layer.
AEGP_CollectionItemV2 keyframeEntry(AEGP_LayerH layer, std::int32_t effectIndex, std::int32_t paramIndex,
                                    std::int32_t keyIndex)
{
    AEGP_CollectionItemV2 entry{};
    entry.type = AEGP_CollectionItemType_KEYFRAME;
    entry.u.keyframe.stream_coll.type = AEGP_StreamCollectionItemType_EFFECT;
    entry.u.keyframe.stream_coll.u.effect_stream = {layer, effectIndex, paramIndex};
    entry.u.keyframe.key_index = keyIndex;
    return entry;
}

// The order matters: first collect the runs, then empty the host selection, then select exactly
// those keyframes, then run the delete script, then select the effect again. Any keyframe left
// selected beforehand would be deleted along with them.
void removeKeyframesAtOnce(framework::effect::AEGPEffect& effect, ae::LayerFrame from, ae::LayerFrame to,
                           const std::vector<params::ParamId>& ids)
{
    const std::shared_ptr<ae::aegp::Effect>& hostEffect = effect.hostEffect();
    const std::shared_ptr<ae::aegp::Layer>& layer = hostEffect->layer();
    const std::shared_ptr<ae::aegp::Comp>& comp = layer->comp();
    // Through layer times, so the smallest and largest frame numbers stay valid bounds.
    const ae::LayerFrame first = ae::LayerTime::fromFrame(layer, from).toLayerFrame();
    const ae::LayerFrame last = ae::LayerTime::fromFrame(layer, to).toLayerFrame();
    // This is the project item id that the script uses to find and open the composition.
    const std::int32_t compItemId = comp->item()->id().id;

    std::vector<StreamData> runs;
    for (const params::ParamId& id : ids) {
        // paramIndex is the host's index for the parameter, which is what the keyframe entries
        // need, not the plugin's id.
        const std::int32_t paramIndex = framework::ecw::hostIndexOf(*effect.ecwParamInfoStorage(), id);
        const std::shared_ptr<ae::aegp::ParamStream> stream = effect.paramArray().get(id).toStream();
        if (const auto run = keyframesInRange(*stream, first, last, paramIndex)) {
            runs.push_back(*run);
        }
    }

    const ae::SuitesProvider& suites = hostEffect->suites();
    // A failing host command throws here, before anything has been selected or deleted.
    ae::checkAErr(AE_SUITE_CALL(suites.aegpCommandSuite1(), AEGP_DoCommand)(deselectAllCommand));
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& lifetime) {
        // The collection belongs to the temporary lifetime and is released when the lambda
        // returns, after the composition has taken it as its selection.
        const auto selection = ae::aegp::Collection::newCollection(hostEffect->pluginId(), suites, lifetime);
        for (const StreamData& run : runs) {
            // Runs are inclusive at both ends; a run whose from index is above its to index adds
            // nothing.
            for (std::int32_t k = run.from; k <= run.to; ++k) {
                selection->pushBack(keyframeEntry(layer->toHandle(), hostEffect->index(), run.paramIndex, k));
            }
        }
        comp->setSelection(*selection);
    });
    ae::aegp::executeScript(suites, hostEffect->pluginId(), removeKeyframesScript(compItemId));
    // The delete command replaced the selection, so the effect is selected again afterwards.
    effect.select();
}

} // namespace

// Both overloads do the same work; they differ only in the tag passed as their first argument.
void removeKeyframes(framework::IdleRequired, framework::effect::AEGPEffect& effect, ae::LayerFrame from,
                     ae::LayerFrame to, const std::vector<params::ParamId>& ids)
{
    removeKeyframesAtOnce(effect, from, to, ids);
}

void removeKeyframes(::utils::Attention, framework::effect::AEGPEffect& effect, ae::LayerFrame from, ae::LayerFrame to,
                     const std::vector<params::ParamId>& ids)
{
    removeKeyframesAtOnce(effect, from, to, ids);
}

} // namespace components::utils
