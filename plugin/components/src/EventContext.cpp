// The event context's entry in the resettable extra data: a text primitive under the text primitive
// "eventContext".
#include "components/EventContext.h"

#include "framework/effect/PFEffect.h"

namespace components {

namespace {

utils::Dynamic::Primitive contextKey()
{
    return utils::Dynamic::Primitive::key("eventContext");
}

} // namespace

const EventContext& EventContext::Companion::DEFAULT()
{
    static const EventContext context{"DEFAULT"};
    return context;
}

EventContext eventContext(framework::effect::PFEffect& effect)
{
    const std::optional<utils::Dynamic> stored = effect.resetableExtra().get(contextKey());
    if (!stored) {
        return EventContext::Companion::DEFAULT();
    }
    return EventContext{stored->toPrimitive().string()};
}

void eventContext(framework::effect::PFEffect& effect, const EventContext& context)
{
    effect.resetableExtra().put(contextKey(), utils::Dynamic::Primitive::ofString(context.text));
}

} // namespace components
