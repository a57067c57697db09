// Parameter ids: text, disk id, child ids, the framework's fixed ids and the JSON form.
#include "params/ParamId.h"

#include "utils/DynamicJson.h"
#include "utils/Exceptions.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

#include <nlohmann/json.hpp>

namespace params {
namespace {

// Assigning a fresh object first drops whatever `json` held before, so the output has exactly the
// one member "id".
template <class Json>
void write(Json& json, const ParamId& id)
{
    json = Json::object();
    json["id"] = id.id();
}

template <class Json>
void read(const Json& json, ParamId& id)
{
    // A non-object, for example an array such as ["id"], is reported as a missing "id" rather than
    // as a type error.
    if (!json.is_object() || !json.contains("id")) {
        throw utils::MissingFieldException("id", ParamId::serialName);
    }
    // Every other key is rejected by name. This check runs before the type of "id" is examined, so
    // {"id":7,"x":1} reports the unknown "x".
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it.key() != "id") {
            throw utils::UnknownFieldException(it.key(), ParamId::serialName);
        }
    }
    // `at` cannot throw here because `contains` was checked above.
    const Json& text = json.at("id");
    if (!text.is_string()) {
        // The project's own JSON error, as for any other member of the wrong type.
        throw utils::JsonException("Expected a string for \"id\".");
    }
    // The result goes through the normal constructor, so the disk id is recomputed from the text
    // instead of being read from the JSON.
    id = ParamId(text.template get<std::string>());
}

} // namespace

// The hash is computed once, from `id_` after the move. This relies on `id_` being declared before
// `hash_`; otherwise the hash would read an uninitialised string.
ParamId::ParamId(std::string id) : id_(std::move(id)), hash_(utils::textHashCode(id_)) {}

std::string ParamId::toString() const
{
    return utils::RecordText("ParamId").field("id", id_).str();
}

// The parent and the name are joined with " / " and nothing is escaped. For example, div("Export /
// Track", "Mode") gives "Export / Track / Mode".
ParamId div(const ParamId& parent, std::string_view name)
{
    std::string text = parent.id();
    text += " / ";
    text += name;
    return ParamId(std::move(text));
}

// Each fixed id is a function-local static, so every call of one accessor returns the same object.
const ParamId& ParamId::Companion::empty()
{
    static const ParamId id{""};
    return id;
}

const ParamId& ParamId::Companion::cepRoot()
{
    static const ParamId id{"cep-root"};
    return id;
}

const ParamId& ParamId::Companion::ecwRoot()
{
    static const ParamId id{"ecw-root"};
    return id;
}

const ParamId& ParamId::Companion::ecwAeLayer()
{
    static const ParamId id{"ecw-ae-layer"};
    return id;
}

const ParamId& ParamId::Companion::ecwAeAnchor()
{
    static const ParamId id{"ecw-ae-anchor"};
    return id;
}

const ParamId& ParamId::Companion::ecwAeEventsReceiver()
{
    static const ParamId id{"ecw-ae-events-receiver"};
    return id;
}

// The three JSON flavours share the `write` and `read` templates, so their format and error rules
// match.
void to_json(nlohmann::json& json, const ParamId& id)
{
    write(json, id);
}

void from_json(const nlohmann::json& json, ParamId& id)
{
    read(json, id);
}

void to_json(nlohmann::ordered_json& json, const ParamId& id)
{
    write(json, id);
}

void from_json(const nlohmann::ordered_json& json, ParamId& id)
{
    read(json, id);
}

void to_json(utils::DynamicJson& json, const ParamId& id)
{
    write(json, id);
}

void from_json(const utils::DynamicJson& json, ParamId& id)
{
    read(json, id);
}

} // namespace params
