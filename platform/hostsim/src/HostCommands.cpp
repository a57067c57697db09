// The host commands the plug-in runs (deselect all, delete the selection) and the script that runs
// them: removeKeyframes(<item id>) opens the item in a viewer and deletes what is selected.
#include "HostInternals.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace hostsim {
namespace {

// The parameter stream a keyframe entry names, or null for another entry or a stale one.
std::pair<EffectInstance*, int> keyframeStream(Project& project, const AEGP_CollectionItemV2& entry)
{
    if (entry.type != AEGP_CollectionItemType_KEYFRAME ||
        entry.u.keyframe.stream_coll.type != AEGP_StreamCollectionItemType_EFFECT)
        return {nullptr, -1};
    const AEGP_EffectStreamRef& ref = entry.u.keyframe.stream_coll.u.effect_stream;
    Layer* layer = project.layerOf(ref.layerH);
    if (!layer || !Project::isLive(*layer) || ref.effect_index < 0 ||
        ref.effect_index >= static_cast<A_long>(layer->effects.size()))
        return {nullptr, -1};
    EffectInstance* fx = layer->effects[ref.effect_index].get();
    if (ref.param_index < 0 || ref.param_index >= static_cast<A_long>(fx->params.size()))
        return {nullptr, -1};
    return {fx, ref.param_index};
}

// The item id of "removeKeyframes(<id>);", the script's final statement.
std::optional<A_long> calledItemId(const std::string& script)
{
    const std::string last = ScriptEngine::finalStatement(script);
    const auto open = last.find('(');
    A_long id = 0;
    const char* first = last.data() + open + 1;
    const char* end = last.data() + last.size() - 2;
    const auto [ptr, ec] = std::from_chars(first, end, id);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return id;
}

} // namespace

void Host::doCommand(A_long command)
{
    if (command == deselectAllCommand) {
        for (auto& item : project_.items())
            if (item->comp)
                item->comp->selection.clear();
        return;
    }
    if (command != deleteCommand || !project_.activeItem || !project_.activeItem->comp)
        return;
    Comp& comp = *project_.activeItem->comp;
    // Keys of one stream are deleted from the last index down, so the earlier indices stay valid.
    std::map<std::pair<EffectInstance*, int>, std::vector<A_long>> keysByStream;
    std::vector<AEGP_CollectionItemV2> kept;
    for (const AEGP_CollectionItemV2& entry : comp.selection) {
        const auto stream = keyframeStream(project_, entry);
        if (stream.first)
            keysByStream[stream].push_back(entry.u.keyframe.key_index);
        else
            kept.push_back(entry);
    }
    for (auto& [stream, indices] : keysByStream) {
        auto& [fx, param] = stream;
        std::sort(indices.begin(), indices.end(), std::greater<>());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        Stream& values = fx->params[param];
        for (A_long index : indices) {
            if (index < 0 || index >= static_cast<A_long>(values.keys.size()))
                continue;
            if (values.kind == Stream::Kind::Arbitrary)
                internals_->arbitrary.deleteKey(*fx, param, index);
            else
                values.keys.erase(values.keys.begin() + index);
        }
    }
    comp.selection = std::move(kept);
}

void answerHostScripts(Host& host)
{
    host.scripts().answerCall("removeKeyframes", [&host](const std::string& script, ScriptEngine::Globals&) {
        const std::optional<A_long> id = calledItemId(script);
        Item* item = id ? host.project().findItem(*id) : nullptr;
        // The script calls openInViewer on what getItemByID found: null for an unknown id.
        if (!item)
            return ScriptEngine::Answer{"", "TypeError: null is not an object"};
        host.project().activeItem = item;
        host.doCommand(Host::deleteCommand);
        return ScriptEngine::Answer{"undefined", ""};
    });
}

} // namespace hostsim
