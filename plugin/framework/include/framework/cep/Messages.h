// The panel protocol's messages: the state the plug-in sends (the effect shown, its colours and its
// element tree, or no effect) and the event the panel sends back (one action on one element).
#pragma once

#include "framework/cep/CepElements.h"
#include "framework/cep/CepEvents.h"

#include "params/ParamId.h"
#include "utils/HashCode.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace framework {

// One action of the user on one element of one effect's panel.
struct EventMessage {
    static constexpr const char* serialName = "io.corvane.framework.EventMessage";

    // The text form of the effect's id, as the state message that showed the element carried it.
    std::string effectId;
    params::ParamId paramId;
    CepEvent event;

    friend bool operator==(const EventMessage&, const EventMessage&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// A colour on the scale of an 8-bit channel (255 is full intensity), fractions allowed.
struct RGB {
    static constexpr const char* serialName = "io.corvane.framework.RGB";

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    // Components compare as bit patterns, as the hash does.
    friend bool operator==(const RGB& x, const RGB& y);
    std::int32_t hashCode() const;
    std::string toString() const;
};

// The host's interface colours for the panel's styles.
struct Colorscheme {
    static constexpr const char* serialName = "io.corvane.framework.Colorscheme";

    RGB main;
    RGB disabled;
    RGB highlighted;
    RGB hot;
    RGB background;
    RGB disabledBackground;

    friend bool operator==(const Colorscheme&, const Colorscheme&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// The closed family of panel states; its two kinds below are the only ones. States compare by identity.
class EffectStateMessage {
public:
    static constexpr const char* serialName = "io.corvane.framework.EffectStateMessage";

    virtual ~EffectStateMessage() = default;
    EffectStateMessage(const EffectStateMessage&) = delete;
    EffectStateMessage& operator=(const EffectStateMessage&) = delete;

private:
    EffectStateMessage() = default;
    friend class CurrentEffectStateMessage;
    friend class NoEffectStateMessage;
};

// The panel of one effect.
class CurrentEffectStateMessage final : public EffectStateMessage {
public:
    static constexpr const char* serialName = "io.corvane.framework.CurrentEffectStateMessage";

    // `layout` must not be null.
    CurrentEffectStateMessage(std::string effectId, Colorscheme colorscheme, std::unique_ptr<CepRoot> layout);

    std::string effectId;
    Colorscheme colorscheme;
    std::unique_ptr<CepRoot> layout;
};

// No effect to show.
class NoEffectStateMessage final : public EffectStateMessage {
public:
    static constexpr const char* serialName = "io.corvane.framework.NoEffectStateMessage";

    NoEffectStateMessage() = default;
};

} // namespace framework

template <>
struct std::hash<framework::EventMessage> : utils::HashCodeHasher {};
template <>
struct std::hash<framework::RGB> : utils::HashCodeHasher {};
template <>
struct std::hash<framework::Colorscheme> : utils::HashCodeHasher {};
