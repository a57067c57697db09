// The user actions the panel reports: a click on a button or the new state of a checkbox.
#pragma once

#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <string>
#include <variant>

namespace framework {

struct CepButtonEvent {
    static constexpr const char* serialName = "io.corvane.framework.CepButtonEvent";

    friend bool operator==(const CepButtonEvent&, const CepButtonEvent&) = default;
    std::int32_t hashCode() const { return 0; }
    std::string toString() const { return utils::RecordText("CepButtonEvent").str(); }
};

struct CepCheckboxEvent {
    static constexpr const char* serialName = "io.corvane.framework.CepCheckboxEvent";

    bool checked = false; // the state after the user's change

    friend bool operator==(const CepCheckboxEvent&, const CepCheckboxEvent&) = default;
    std::int32_t hashCode() const { return utils::booleanHashCode(checked); }
    std::string toString() const { return utils::RecordText("CepCheckboxEvent").field("checked", checked).str(); }
};

// The closed family of panel events.
using CepEvent = std::variant<CepButtonEvent, CepCheckboxEvent>;
inline constexpr const char* cepEventSerialName = "io.corvane.framework.CepEvent";

// The kind's index, then the kind's own hash.
inline std::int32_t hashCodeOf(const CepEvent& event)
{
    return utils::hashStep(static_cast<std::int32_t>(event.index()),
                           std::visit([](const auto& kind) { return kind.hashCode(); }, event));
}

inline std::string toText(const CepEvent& event)
{
    return std::visit([](const auto& kind) { return kind.toString(); }, event);
}

} // namespace framework
