// Equality, hashes and texts of the panel's message records.
#include "framework/cep/Messages.h"

#include "utils/Exceptions.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

namespace framework {

std::int32_t EventMessage::hashCode() const
{
    using utils::hashStep;
    // Folds the effect id's text hash, the param id's hash and the event's hash in that order;
    // reordering the steps changes every hash.
    return hashStep(hashStep(utils::textHashCode(effectId), paramId.hashCode()), hashCodeOf(event));
}

std::string EventMessage::toString() const
{
    return utils::RecordText("EventMessage")
        .field("effectId", effectId)
        .field("paramId", paramId)
        .field("event", toText(event))
        .str();
}

// Compares the bits from floatHashBits rather than using float ==, so equality agrees with
// hashCode: equal colours always hash alike.
bool operator==(const RGB& x, const RGB& y)
{
    return utils::floatHashBits(x.r) == utils::floatHashBits(y.r) &&
        utils::floatHashBits(x.g) == utils::floatHashBits(y.g) &&
        utils::floatHashBits(x.b) == utils::floatHashBits(y.b);
}

std::int32_t RGB::hashCode() const
{
    using utils::hashStep;
    return hashStep(hashStep(utils::floatHashBits(r), utils::floatHashBits(g)), utils::floatHashBits(b));
}

std::string RGB::toString() const
{
    return utils::RecordText("RGB").field("r", r).field("g", g).field("b", b).str();
}

std::int32_t Colorscheme::hashCode() const
{
    std::int32_t h = main.hashCode();
    // The other five colours are folded after main in a fixed order, so every colour affects the
    // hash.
    for (const RGB* colour : {&disabled, &highlighted, &hot, &background, &disabledBackground}) {
        h = utils::hashStep(h, colour->hashCode());
    }
    return h;
}

std::string Colorscheme::toString() const
{
    return utils::RecordText("Colorscheme")
        .field("main", main)
        .field("disabled", disabled)
        .field("highlighted", highlighted)
        .field("hot", hot)
        .field("background", background)
        .field("disabledBackground", disabledBackground)
        .str();
}

// A null layout is rejected, so every message that is built holds a layout.
CurrentEffectStateMessage::CurrentEffectStateMessage(std::string effectId, Colorscheme colorscheme,
                                                     std::unique_ptr<CepRoot> layout)
    : effectId(std::move(effectId)), colorscheme(colorscheme), layout(std::move(layout))
{
    // this->layout is needed here because the parameter of the same name has already been moved
    // into the member.
    if (!this->layout) {
        throw utils::NullReferenceException("A panel state needs a layout.");
    }
}

} // namespace framework
