// Undo groups: the state of the project's streams and layers (which exist, their names and flags) when
// the outermost group opens, kept when it closes, so a test can revert what the group did. A snapshot holds the arbitrary values it
// copied, so reverting brings back values the group replaced or deleted.
#include "HostInternals.h"

namespace hostsim {
namespace {

// Visits every stream of the project's layers and effects; `fx` and `param` name an effect's
// parameter (null and -1 for a layer stream).
template <class Visit>
void forEachStream(Project& project, Visit visit)
{
    for (auto& item : project.items())
        if (item->comp)
            for (auto& layer : item->comp->layers) {
                for (auto& [number, stream] : layer->streams)
                    visit(stream, nullptr, -1);
                for (auto& fx : layer->effects)
                    for (std::size_t i = 0; i < fx->params.size(); ++i)
                        visit(fx->params[i], fx.get(), static_cast<int>(i));
            }
}

} // namespace

UndoSnapshot takeSnapshot(Project& project, ArbitraryValues& arbitrary, const std::string& name)
{
    UndoSnapshot snapshot;
    snapshot.name = name;
    forEachStream(project, [&](Stream& s, EffectInstance* fx, int param) {
        snapshot.streams.emplace(&s, s);
        if (fx && s.kind == Stream::Kind::Arbitrary)
            arbitrary.holdStream(*fx, param, s);
    });
    for (auto& item : project.items())
        if (item->comp)
            for (auto& layer : item->comp->layers) {
                snapshot.layers[item->comp.get()].insert(layer.get());
                snapshot.layerStates[layer.get()] = {layer->name, layer->flags};
            }
    return snapshot;
}

void releaseSnapshot(UndoSnapshot& snapshot, ArbitraryValues& arbitrary)
{
    for (auto& [stream, copy] : snapshot.streams)
        if (copy.kind == Stream::Kind::Arbitrary)
            arbitrary.releaseStream(copy);
    snapshot.streams.clear();
}

void forgetEffect(UndoSnapshot& snapshot, const EffectInstance& instance, ArbitraryValues& arbitrary)
{
    for (const Stream& param : instance.params) {
        auto it = snapshot.streams.find(&param);
        if (it == snapshot.streams.end())
            continue;
        if (it->second.kind == Stream::Kind::Arbitrary)
            arbitrary.releaseStream(it->second);
        snapshot.streams.erase(it);
    }
}

void openUndoStep(Host& host, const std::string& name)
{
    HostInternals& in = host.internals();
    if (host.openUndoGroups++ == 0)
        in.openUndo = takeSnapshot(host.project(), in.arbitrary, name);
}

bool closeUndoStep(Host& host)
{
    HostInternals& in = host.internals();
    if (host.openUndoGroups == 0)
        return false;
    if (--host.openUndoGroups == 0) {
        if (in.lastUndo) // only the last step can be reverted
            releaseSnapshot(*in.lastUndo, in.arbitrary);
        in.lastUndo = std::move(in.openUndo);
        in.openUndo.reset();
    }
    return true;
}

void Host::dropUndoHistory()
{
    for (auto* snapshot : {&internals_->openUndo, &internals_->lastUndo})
        if (*snapshot) {
            releaseSnapshot(**snapshot, internals_->arbitrary);
            snapshot->reset();
        }
}

bool Host::revertLastUndoGroup()
{
    HostInternals& in = *internals_;
    if (!in.lastUndo)
        return false;
    UndoSnapshot snapshot = std::move(*in.lastUndo);
    in.lastUndo.reset();
    // Layers made inside the group go away (with their effects); streams get their old state back.
    for (auto& item : project_.items())
        if (item->comp) {
            auto& kept = snapshot.layers[item->comp.get()];
            std::vector<Layer*> added;
            for (auto& layer : item->comp->layers)
                if (!kept.count(layer.get()))
                    added.push_back(layer.get());
            for (Layer* layer : added)
                deleteLayer(*layer);
            for (auto& layer : item->comp->layers) {
                const auto state = snapshot.layerStates.find(layer.get());
                if (state != snapshot.layerStates.end()) {
                    layer->name = state->second.name;
                    layer->flags = state->second.flags;
                }
            }
        }
    forEachStream(project_, [&](Stream& s, EffectInstance*, int) {
        auto it = snapshot.streams.find(&s);
        if (it == snapshot.streams.end())
            return;
        const Stream replaced = s;
        s = it->second; // the snapshot's holds pass to the stream
        snapshot.streams.erase(it);
        if (s.kind == Stream::Kind::Arbitrary)
            in.arbitrary.releaseStream(replaced);
    });
    releaseSnapshot(snapshot, in.arbitrary); // streams that are gone since
    return true;
}

} // namespace hostsim
