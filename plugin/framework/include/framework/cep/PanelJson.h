// The panel protocol's JSON form, and `proto()`, the one configuration every panel message is
// written and read with:
// - a value of a closed family (events, states, elements) is one object whose first member "type"
//   holds its kind's serial name, followed by the kind's fields; reading finds the tag wherever it
//   stands;
// - every message field is required and always written; element fields equal to their defaults
//   are left out and take their defaults when absent;
// - unknown members, null, a value of the wrong JSON kind, NaN and infinite numbers fail; a
//   repeated member keeps its last value;
// - output is compact; input is strict JSON, one document, nested at most
//   `utils::maxDynamicJsonDepth` deep.
// Reading fails with utils::JsonException, utils::UnknownFieldException or
// utils::MissingFieldException (which names every missing field), and returns nothing partly read.
#pragma once

#include "framework/cep/CepElements.h"
#include "framework/cep/Messages.h"

#include "utils/DynamicJson.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace framework {

class PanelProto {
public:
    // The member that holds a family value's kind.
    static constexpr const char* tag = "type";

    // A state written through its open base: the kind is found by the value's own type among the
    // kinds this configuration holds for EffectStateMessage. The object's first member is "type".
    std::string writeState(const EffectStateMessage& state) const;
    std::unique_ptr<EffectStateMessage> readState(std::string_view text) const;

    std::string writeEvent(const EventMessage& message) const;
    // One received text: exactly one JSON object, white space around it allowed.
    EventMessage readEvent(std::string_view text) const;

    PanelProto(const PanelProto&) = delete;
    PanelProto& operator=(const PanelProto&) = delete;

private:
    struct StateKind {
        std::type_index type;
        const char* serialName;
        void (*writeFields)(const EffectStateMessage& state, utils::DynamicJson& object);
        std::unique_ptr<EffectStateMessage> (*read)(const utils::DynamicJson& object);
    };

    PanelProto();
    friend const PanelProto& proto();

    std::vector<StateKind> stateKinds_;
};

// Made once, on first use.
const PanelProto& proto();

// The element serializer: an element of any kind with its tag, as it stands in a children list.
utils::DynamicJson writeCepElement(const CepElement& element);
std::unique_ptr<CepElement> readCepElement(const utils::DynamicJson& json);

// A root as the layout of a state: its own fields without a tag. A root read gets the id
// "cep-root" whatever the JSON held; no element read has handlers.
utils::DynamicJson writeCepRoot(const CepRoot& root);
std::unique_ptr<CepRoot> readCepRoot(const utils::DynamicJson& json);

} // namespace framework
