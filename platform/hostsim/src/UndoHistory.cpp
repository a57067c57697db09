// Undo groups: the state of the project's streams and layers when the outermost group opens, kept
// when it closes, so a test can revert what the group did.
#include "HostInternals.h"

namespace hostsim {
namespace {

template <class Visit>
void forEachStream(Project& project, Visit visit)
{
    for (auto& item : project.items())
        if (item->comp)
            for (auto& layer : item->comp->layers) {
                for (auto& [number, stream] : layer->streams)
                    visit(stream);
                for (auto& fx : layer->effects)
                    for (Stream& stream : fx->params)
                        visit(stream);
            }
}

} // namespace

UndoSnapshot takeSnapshot(Project& project, const std::string& name)
{
    UndoSnapshot snapshot;
    snapshot.name = name;
    forEachStream(project, [&](Stream& s) { snapshot.streams.emplace(&s, s); });
    for (auto& item : project.items())
        if (item->comp)
            for (auto& layer : item->comp->layers)
                snapshot.layers[item->comp.get()].insert(layer.get());
    return snapshot;
}

bool Host::revertLastUndoGroup()
{
    HostInternals& in = *internals_;
    if (!in.lastUndo)
        return false;
    UndoSnapshot& snapshot = *in.lastUndo;
    // Layers made inside the group go away (with their effects); streams get their old state back.
    for (auto& item : project_.items())
        if (item->comp) {
            auto& kept = snapshot.layers[item->comp.get()];
            std::vector<Layer*> added;
            for (auto& layer : item->comp->layers)
                if (!kept.count(layer.get()))
                    added.push_back(layer.get());
            for (Layer* layer : added) {
                while (!layer->effects.empty())
                    removeEffect(*layer->effects.back());
                project_.removeLayer(*layer);
            }
        }
    forEachStream(project_, [&](Stream& s) {
        auto it = snapshot.streams.find(&s);
        if (it == snapshot.streams.end())
            return;
        const AEGP_StreamVal2 current = s.value;
        s = it->second;
        if (s.kind == Stream::Kind::Arbitrary)
            s.value = current; // arbitrary values belong to the effect; their handles stay as they are
    });
    in.lastUndo.reset();
    return true;
}

} // namespace hostsim
