// The id of every control of an effect: a hierarchical text whose parts are joined by " / ". Its
// text hash is the parameter's disk id, under which the host stores the value in saved projects, so
// every id text is part of the project format and must never change.
#pragma once

#include "utils/DynamicJsonFwd.h"
#include "utils/HashCode.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace params {

class ParamId {
public:
    static constexpr const char* serialName = "io.corvane.params.ParamId";

    // The framework's fixed ids, each made once on first use.
    struct Companion {
        // The empty text: the default id of panel elements.
        static const ParamId& empty();
        // "cep-root": the root of the panel's element tree.
        static const ParamId& cepRoot();
        // "ecw-root": the root of the Effect Controls element tree.
        static const ParamId& ecwRoot();
        // "ecw-ae-layer": the host's input layer, parameter index 0.
        static const ParamId& ecwAeLayer();
        // "ecw-ae-anchor": the hidden anchor parameter.
        static const ParamId& ecwAeAnchor();
        // "ecw-ae-events-receiver": the hidden parameter that receives custom-UI events.
        static const ParamId& ecwAeEventsReceiver();
    };

    // The empty id.
    ParamId() : ParamId(std::string()) {}
    // `id` is UTF-8; it is kept as it is (no trimming, no normalisation).
    explicit ParamId(std::string id);

    const std::string& id() const { return id_; }

    // Equal texts, byte for byte (so code unit for code unit); letter case counts.
    friend bool operator==(const ParamId& a, const ParamId& b) { return a.id_ == b.id_; }
    // The disk id: h = 31 h + c over the UTF-16 code units of the text, in wrapping 32-bit arithmetic.
    std::int32_t hashCode() const { return hash_; }
    // "ParamId(id=Smoothing / Depth)".
    std::string toString() const;

private:
    std::string id_;
    std::int32_t hash_;
};

// The child of `parent` named `name`: the parent's text, " / " and the name, nothing escaped.
ParamId div(const ParamId& parent, std::string_view name);

// {"id":"Smoothing / Depth"}. Reading needs "id" (MissingFieldException) and refuses any other
// member (UnknownFieldException).
void to_json(nlohmann::json& json, const ParamId& id);
void from_json(const nlohmann::json& json, ParamId& id);
void to_json(nlohmann::ordered_json& json, const ParamId& id);
void from_json(const nlohmann::ordered_json& json, ParamId& id);
void to_json(utils::DynamicJson& json, const ParamId& id);
void from_json(const utils::DynamicJson& json, ParamId& id);

} // namespace params

template <>
struct std::hash<params::ParamId> : utils::HashCodeHasher {};
