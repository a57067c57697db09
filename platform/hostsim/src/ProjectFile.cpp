// Saving the simulated project to a file and reading it back, so a project can be reopened by a
// fresh host in a new run of the process.
#include "HostInternals.h"
#include "Text.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace hostsim {
namespace {

using nlohmann::ordered_json;

// Writes each byte as two lower-case hex digits, high half first, so a byte of value 165 gives
// "a5" and the output is always twice the input's length.
std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Reads the text back two digits at a time; an odd final digit is dropped, and a pair that
// std::stoi cannot parse as base 16 throws.
std::string fromHex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A time is stored as a two-element array, value then scale, and timeOf reads it back in that
// order, so {1, 24} stays {1, 24} instead of being reduced to seconds.
ordered_json timeJson(const A_Time& t)
{
    return ordered_json::array({t.value, t.scale});
}
A_Time timeOf(const ordered_json& j)
{
    return A_Time{j.at(0).get<A_long>(), j.at(1).get<A_u_long>()};
}

// Built-in values are saved as the raw bytes of the whole AEGP_StreamVal2, so whichever union
// member the stream's kind uses is kept bit for bit.
std::string valueHex(const AEGP_StreamVal2& v)
{
    return toHex(std::string(reinterpret_cast<const char*>(&v), sizeof v));
}

// A shorter byte string leaves the rest of the value zero, and bytes beyond the struct's size are
// ignored.
AEGP_StreamVal2 valueOf(const std::string& hex)
{
    AEGP_StreamVal2 v{};
    const std::string bytes = fromHex(hex);
    std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
    return v;
}

// Built-in streams keep plain values; arbitrary values, static and keyframed, go through the
// effect's flat form, so no address of this process reaches the file ("" for no value).
ordered_json streamJson(const Stream& s, const std::function<std::string(PF_Handle)>& flatten)
{
    const bool arbitrary = s.kind == Stream::Kind::Arbitrary;
    auto valueJson = [&](const AEGP_StreamVal2& v) -> std::string {
        if (!arbitrary)
            return valueHex(v);
        // An arbitrary value with no handle is written as "", which streamOf reads back as a null
        // handle.
        return v.arbH ? toHex(flatten(v.arbH)) : "";
    };
    ordered_json keys = ordered_json::array();
    for (const Keyframe& k : s.keys)
        keys.push_back({{"time", timeJson(k.time)}, {arbitrary ? "flat" : "value", valueJson(k.value)}});
    ordered_json j{{"name", s.name},       {"kind", static_cast<int>(s.kind)},   {"hidden", s.hidden},
                   {"hasData", s.hasData}, {"expression", toUtf8(s.expression)}, {"keys", keys}};
    j[arbitrary ? "flat" : "value"] = valueJson(s.value);
    return j;
}

Stream streamOf(const ordered_json& j, const std::function<PF_Handle(const std::string&)>& unflatten)
{
    // The kind comes back as the integer streamJson wrote, so the enumerator order of Stream::Kind
    // must be the same when saving and loading.
    Stream s(j.at("name").get<std::string>(), static_cast<Stream::Kind>(j.at("kind").get<int>()));
    const bool arbitrary = s.kind == Stream::Kind::Arbitrary;
    auto valueOfJson = [&](const ordered_json& v) {
        AEGP_StreamVal2 value{};
        if (!arbitrary)
            return valueOf(v.get<std::string>());
        const std::string flat = fromHex(v.get<std::string>());
        // Only a non-empty flat form is passed to unflatten; empty means the stream had no
        // arbitrary value.
        value.arbH = flat.empty() ? nullptr : unflatten(flat);
        return value;
    };
    s.hidden = j.at("hidden").get<bool>();
    s.hasData = j.at("hasData").get<bool>();
    s.expression = toUtf16(j.at("expression").get<std::string>());
    for (const auto& k : j.at("keys"))
        s.keys.push_back(Keyframe{timeOf(k.at("time")), valueOfJson(k.at(arbitrary ? "flat" : "value"))});
    s.value = valueOfJson(j.at(arbitrary ? "flat" : "value"));
    return s;
}

} // namespace

// Items are written in the project's order with their ids, so loadProject recreates them in that
// order and can resolve the active item by id.
void Host::saveProject(const std::string& path)
{
    ordered_json items = ordered_json::array();
    for (auto& item : project_.items()) {
        ordered_json j{{"id", item->id},
                       {"type", item->type},
                       {"name", item->name},
                       {"size", {item->width, item->height}},
                       {"pixelAspect", {item->pixelAspect.num, item->pixelAspect.den}},
                       {"currentTime", timeJson(item->currentTime)}};
        // Only compositions get layers, a frame duration and a next layer id; loadProject tells a
        // composition from footage by the presence of "layers".
        if (item->comp) {
            Comp& comp = *item->comp;
            ordered_json layers = ordered_json::array();
            for (auto& layer : comp.layers) {
                ordered_json streams = ordered_json::object();
                for (auto& [number, stream] : layer->streams)
                    streams[std::to_string(number)] = streamJson(stream, {});
                ordered_json effects = ordered_json::array();
                for (auto& fx : layer->effects) {
                    // Sequence Flatten is sent first so the effect's sequence data is in its flat
                    // form when its bytes are copied below.
                    run(PF_Cmd_SEQUENCE_FLATTEN, fx.get());
                    ordered_json params = ordered_json::array();
                    for (std::size_t i = 0; i < fx->params.size(); ++i)
                        params.push_back(streamJson(fx->params[i], [&](PF_Handle h) {
                            std::string flat = arbFlatten(*fx, static_cast<int>(i), h);
                            return flat;
                        }));
                    effects.push_back({{"type", fx->type->name},
                                       {"name", fx->userName},
                                       {"sequenceData", fx->sequenceData ? toHex(handleBytes(fx->sequenceData)) : ""},
                                       {"params", params}});
                }
                layers.push_back({{"id", layer->id},
                                  {"name", layer->name},
                                  {"sourceName", layer->sourceName},
                                  {"objectType", layer->objectType},
                                  {"isNull", layer->isNull},
                                  {"flags", layer->flags},
                                  {"inPoint", timeJson(layer->inPoint)},
                                  {"duration", timeJson(layer->duration)},
                                  {"offset", timeJson(layer->offset)},
                                  {"size", {layer->width, layer->height}},
                                  {"depth", layer->depth},
                                  {"contentVersion", layer->contentVersion},
                                  {"film", {layer->filmUnits, layer->filmSize}},
                                  {"streams", streams},
                                  {"effects", effects}});
            }
            j["frameDuration"] = timeJson(comp.frameDuration);
            j["nextLayerId"] = comp.nextLayerId;
            j["layers"] = layers;
        }
        items.push_back(j);
    }
    // Sequence Resetup is sent only after every item is serialized, so all effects are flattened
    // before any is set up again; it runs before the file is written, so the effects are restored
    // even when writing fails.
    for (auto& item : project_.items()) // the effects go on from their flat data
        if (item->comp)
            for (auto& layer : item->comp->layers)
                for (auto& fx : layer->effects)
                    run(PF_Cmd_SEQUENCE_RESETUP, fx.get());
    // The active item is saved by id, or as 0 when there is none.
    ordered_json file{{"items", items}, {"activeItem", project_.activeItem ? project_.activeItem->id : 0}};
    // The file is truncated and rewritten; a failed open or write leaves the stream failed, which
    // the check below turns into an exception.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // dump(1) indents each level by one space.
    out << file.dump(1);
    if (!out)
        throw std::runtime_error("can't write project file " + path);
}

// Items are recreated in file order through the project's add functions, and their saved ids,
// types and times then overwrite whatever those functions assigned.
void Host::loadProject(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("can't read project file " + path);
    // parse throws on malformed JSON before anything is added to the project.
    const ordered_json file = ordered_json::parse(in);
    // Effect types are matched by name against the registered ones; an unregistered name stops the
    // load with an exception.
    auto findType = [&](const std::string& name) -> EffectType& {
        for (EffectType& type : internals_->effectTypes)
            if (type.name == name)
                return type;
        throw std::runtime_error("project uses effect " + name + ", which is not registered");
    };
    for (const auto& j : file.at("items")) {
        Item* item = nullptr;
        if (j.contains("layers")) {
            Comp& comp =
                project_.addComp(j.at("name"), j.at("size").at(0), j.at("size").at(1), timeOf(j.at("frameDuration")),
                                 A_Ratio{j.at("pixelAspect").at(0), j.at("pixelAspect").at(1)});
            item = comp.item;
            for (const auto& l : j.at("layers")) {
                Layer& layer = project_.addLayer(comp, l.at("name"), l.at("objectType"), true);
                // The saved id replaces the one addLayer assigned.
                layer.id = l.at("id");
                layer.sourceName = l.at("sourceName");
                // isNull and contentVersion fall back to false and 0 when absent, so files written
                // without those keys still load.
                layer.isNull = l.value("isNull", false);
                layer.flags = l.at("flags");
                layer.inPoint = timeOf(l.at("inPoint"));
                layer.duration = timeOf(l.at("duration"));
                layer.offset = timeOf(l.at("offset"));
                layer.width = l.at("size").at(0);
                layer.height = l.at("size").at(1);
                layer.depth = l.at("depth");
                layer.contentVersion = l.value("contentVersion", 0);
                layer.filmUnits = l.at("film").at(0);
                layer.filmSize = l.at("film").at(1);
                // Streams that addLayer set up are dropped so the layer ends up with exactly the
                // saved streams.
                layer.streams.clear();
                for (const auto& [number, stream] : l.at("streams").items())
                    layer.streams[std::stoi(number)] = streamOf(stream, {});
                for (const auto& e : l.at("effects")) {
                    EffectType& type = findType(e.at("type"));
                    // A reopened instance gets no New and no Sequence Setup: its values come from the file.
                    setUpType(type);
                    EffectInstance& fx = addInstance(layer, type, e.at("name"));
                    const auto& params = e.at("params");
                    // Parameters are matched by position, so a count that differs from the
                    // effect's declaration is rejected.
                    if (params.size() != fx.params.size())
                        throw std::runtime_error("saved parameters of " + type.name + " don't match its declaration");
                    for (std::size_t i = 0; i < params.size(); ++i) {
                        fx.params[i] = streamOf(params[i], [&](const std::string& flat) {
                            return arbUnflatten(fx, static_cast<int>(i), flat);
                        });
                        if (fx.params[i].kind == Stream::Kind::Arbitrary)
                            internals_->arbitrary.holdStream(fx, static_cast<int>(i), fx.params[i]);
                    }
                    const std::string bytes = fromHex(e.at("sequenceData").get<std::string>());
                    // Empty saved sequence data means the effect had none, so no handle is made;
                    // otherwise a handle of the saved size receives the bytes.
                    fx.sequenceData = bytes.empty() ? nullptr : newHandle(bytes.size());
                    if (fx.sequenceData)
                        internals_->blocks.write(fx.sequenceData, bytes);
                    // Resetup is sent last, once parameters and sequence data are in place, so the
                    // effect rebuilds its state from them.
                    run(PF_Cmd_SEQUENCE_RESETUP, &fx);
                }
            }
            // Set after all layers are added, so the value addLayer advanced to is replaced by the
            // saved one.
            comp.nextLayerId = j.at("nextLayerId");
        } else
            item = &project_.addFootage(j.at("name"), j.at("size").at(0), j.at("size").at(1));
        item->id = j.at("id");
        item->type = j.at("type");
        item->currentTime = timeOf(j.at("currentTime"));
    }
    // The active item is looked up only once every item carries its saved id.
    project_.activeItem = project_.findItem(file.at("activeItem").get<A_long>());
}

} // namespace hostsim
