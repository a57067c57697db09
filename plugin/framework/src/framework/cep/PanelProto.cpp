// Writing and reading the panel messages: records, the event family and the state family.
#include "framework/cep/PanelJson.h"

#include "PanelJsonReading.h"

#include <optional>
#include <typeinfo>

namespace framework {
namespace {

using utils::DynamicJson;
using namespace paneljson;

// --- writing ---

DynamicJson writeRgb(const RGB& colour)
{
    // Uses the same keys that readRgb requires, so a written colour reads back.
    DynamicJson object = DynamicJson::object();
    object["r"] = colour.r;
    object["g"] = colour.g;
    object["b"] = colour.b;
    return object;
}

DynamicJson writeColorscheme(const Colorscheme& scheme)
{
    DynamicJson object = DynamicJson::object();
    // Each of the six colours is nested as its own r/g/b object, which is the shape
    // readColorscheme expects.
    object["main"] = writeRgb(scheme.main);
    object["disabled"] = writeRgb(scheme.disabled);
    object["highlighted"] = writeRgb(scheme.highlighted);
    object["hot"] = writeRgb(scheme.hot);
    object["background"] = writeRgb(scheme.background);
    object["disabledBackground"] = writeRgb(scheme.disabledBackground);
    return object;
}

DynamicJson writeCepEvent(const CepEvent& event)
{
    DynamicJson object = DynamicJson::object();
    std::visit(
        [&](const auto& kind) {
            // The variant's active alternative supplies the tag. Only the checkbox event carries a
            // member beyond the tag, which mirrors readCepEvent.
            object[tagKey] = kind.serialName;
            if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, CepCheckboxEvent>) {
                object["checked"] = kind.checked;
            }
        },
        event);
    return object;
}

void writeCurrentState(const EffectStateMessage& state, DynamicJson& object)
{
    // writeState picks this writer only when typeid of the state matched
    // CurrentEffectStateMessage, and the static_cast relies on that. The layout must be non-null
    // because it is dereferenced.
    const auto& current = static_cast<const CurrentEffectStateMessage&>(state);
    object["effectId"] = current.effectId;
    object["colorscheme"] = writeColorscheme(current.colorscheme);
    object["layout"] = writeCepRoot(*current.layout);
}

// A NoEffectStateMessage consists of its tag alone, and writeState has already written that.
void writeNoState(const EffectStateMessage&, DynamicJson&) {}

// --- reading ---

// The value of a required field once the record's members are all read.
template <class T>
T take(std::optional<T>& field)
{
    // Called only after RequiredFields::check has passed. By then each field's reader has run and
    // assigned the optional, so the dereference finds a value.
    return std::move(*field);
}

RGB readRgb(const DynamicJson& json)
{
    requireObject(json, RGB::serialName);
    RequiredFields required{"r", "g", "b"};
    RGB colour;
    readMembers(json, RGB::serialName, false, [&](const std::string& key, const DynamicJson& value) {
        if (!required.see(key)) {
            return false;
        }
        // see() has already limited the key to r, g or b, so the final branch is b.
        float& component = key == "r" ? colour.r : key == "g" ? colour.g : colour.b;
        component = floatOf(value, key, RGB::serialName);
        return true;
    });
    // Checked after the loop because the members may arrive in any order.
    required.check(RGB::serialName);
    return colour;
}

Colorscheme readColorscheme(const DynamicJson& json)
{
    requireObject(json, Colorscheme::serialName);
    RequiredFields required{"main", "disabled", "highlighted", "hot", "background", "disabledBackground"};
    Colorscheme scheme;
    // Maps each member name to the colour it fills. see() has already confirmed that the key is
    // one of these six, so exactly one entry matches.
    const std::pair<const char*, RGB*> fields[] = {
        {"main", &scheme.main}, {"disabled", &scheme.disabled},     {"highlighted", &scheme.highlighted},
        {"hot", &scheme.hot},   {"background", &scheme.background}, {"disabledBackground", &scheme.disabledBackground},
    };
    readMembers(json, Colorscheme::serialName, false, [&](const std::string& key, const DynamicJson& value) {
        if (!required.see(key)) {
            return false;
        }
        for (const auto& [name, colour] : fields) {
            if (key == name) {
                *colour = readRgb(value);
            }
        }
        return true;
    });
    required.check(Colorscheme::serialName);
    return scheme;
}

CepEvent readCepEvent(const DynamicJson& json)
{
    requireObject(json, cepEventSerialName);
    const std::string& tag = tagOf(json, cepEventSerialName);
    if (tag == CepButtonEvent::serialName) {
        // A button event has only its tag. The field reader takes nothing, so any other member
        // fails as unknown.
        readMembers(json, CepButtonEvent::serialName, true,
                    [](const std::string&, const DynamicJson&) { return false; });
        return CepButtonEvent{};
    }
    if (tag == CepCheckboxEvent::serialName) {
        RequiredFields required{"checked"};
        CepCheckboxEvent event;
        readMembers(json, CepCheckboxEvent::serialName, true, [&](const std::string& key, const DynamicJson& value) {
            if (!required.see(key)) {
                return false;
            }
            event.checked = booleanOf(value, key, CepCheckboxEvent::serialName);
            return true;
        });
        required.check(CepCheckboxEvent::serialName);
        return event;
    }
    // An unregistered tag ends here. fail never returns, so no value is needed after it.
    fail("'" + tag + "' is not a kind of '" + cepEventSerialName + "'.");
}

EventMessage readEventMessage(const DynamicJson& json)
{
    requireObject(json, EventMessage::serialName);
    RequiredFields required{"effectId", "paramId", "event"};
    std::optional<std::string> effectId;
    std::optional<params::ParamId> paramId;
    std::optional<CepEvent> event;
    // effectId, paramId and event may come in any order. Each one fills its own optional, and that
    // optional stays empty until its member is read.
    readMembers(json, EventMessage::serialName, false, [&](const std::string& key, const DynamicJson& value) {
        if (!required.see(key)) {
            return false;
        }
        if (key == "effectId") {
            effectId = stringOf(value, key, EventMessage::serialName);
        } else if (key == "paramId") {
            paramId = paramIdOf(value, key, EventMessage::serialName);
        } else {
            event = readCepEvent(value);
        }
        return true;
    });
    required.check(EventMessage::serialName);
    return EventMessage{take(effectId), take(paramId), take(event)};
}

std::unique_ptr<EffectStateMessage> readCurrentState(const DynamicJson& json)
{
    const char* serialName = CurrentEffectStateMessage::serialName;
    RequiredFields required{"effectId", "colorscheme", "layout"};
    std::optional<std::string> effectId;
    std::optional<Colorscheme> colorscheme;
    std::unique_ptr<CepRoot> layout;
    // The state's tag stands among its members, so the tag is skipped here. readState has already
    // checked that the value is an object.
    readMembers(json, serialName, true, [&](const std::string& key, const DynamicJson& value) {
        if (!required.see(key)) {
            return false;
        }
        if (key == "effectId") {
            effectId = stringOf(value, key, serialName);
        } else if (key == "colorscheme") {
            colorscheme = readColorscheme(value);
        } else {
            // The layout is kept as a pointer rather than an optional. required.check ensures it
            // was assigned before the result is built.
            layout = readCepRoot(value);
        }
        return true;
    });
    required.check(serialName);
    return std::make_unique<CurrentEffectStateMessage>(take(effectId), take(colorscheme), std::move(layout));
}

std::unique_ptr<EffectStateMessage> readNoState(const DynamicJson& json)
{
    // Any member besides the tag fails as unknown.
    readMembers(json, NoEffectStateMessage::serialName, true,
                [](const std::string&, const DynamicJson&) { return false; });
    return std::make_unique<NoEffectStateMessage>();
}

// One panel text as a document whose nesting is within bounds.
DynamicJson parsePanelText(std::string_view text)
{
    DynamicJson json = utils::parseJsonText(text);
    // Nesting is checked once here, before recursive readers such as readCepRoot walk the
    // document.
    checkNesting(json);
    return json;
}

} // namespace

// Each entry pairs a concrete state type with its serial name, its writer and its reader.
// writeState finds an entry by type, and readState finds one by serial name. A state kind missing
// from this list can be neither written nor read.
PanelProto::PanelProto()
    : stateKinds_{
          {typeid(CurrentEffectStateMessage), CurrentEffectStateMessage::serialName, writeCurrentState,
           readCurrentState},
          {typeid(NoEffectStateMessage), NoEffectStateMessage::serialName, writeNoState, readNoState},
      }
{}

const PanelProto& proto()
{
    // A single instance is built on the first call. C++ runs this initialisation once, even when
    // callers arrive concurrently.
    static const PanelProto configuration;
    return configuration;
}

std::string PanelProto::writeState(const EffectStateMessage& state) const
{
    // Matching compares exact type identity, so the state's own type must be one of the registered
    // kinds.
    const std::type_index type(typeid(state));
    for (const StateKind& kind : stateKinds_) {
        if (kind.type == type) {
            DynamicJson object = DynamicJson::object();
            // The tag is written first, and then the kind writes its own fields into the same
            // object.
            object[tag] = kind.serialName;
            kind.writeFields(state, object);
            return utils::toJsonText(object);
        }
    }
    // type.name() gives implementation-defined text. It serves only to identify the type in the
    // message.
    fail(std::string("No kind of '") + EffectStateMessage::serialName + "' is registered for " + type.name() + ".");
}

std::unique_ptr<EffectStateMessage> PanelProto::readState(std::string_view text) const
{
    // The steps run in order: parse with a nesting check, require an object, read the tag, then
    // dispatch on it. The chosen reader receives the whole object, tag included.
    const DynamicJson json = parsePanelText(text);
    requireObject(json, EffectStateMessage::serialName);
    const std::string& kindTag = tagOf(json, EffectStateMessage::serialName);
    for (const StateKind& kind : stateKinds_) {
        if (kindTag == kind.serialName) {
            return kind.read(json);
        }
    }
    fail("'" + kindTag + "' is not a kind of '" + EffectStateMessage::serialName + "'.");
}

std::string PanelProto::writeEvent(const EventMessage& message) const
{
    DynamicJson object = DynamicJson::object();
    object["effectId"] = message.effectId;
    object["paramId"] = message.paramId;
    // The event is nested as its own tagged object under "event", which is what readEventMessage
    // reads back.
    object["event"] = writeCepEvent(message.event);
    return utils::toJsonText(object);
}

EventMessage PanelProto::readEvent(std::string_view text) const
{
    // Events go through the same parse path as states, so event text also passes the nesting check
    // before it is read.
    return readEventMessage(parsePanelText(text));
}

} // namespace framework
