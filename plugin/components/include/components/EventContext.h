// Which tool of an effect instance owns its composition-window events, kept in the instance's
// resettable data: it lives through flattening and undo while the host runs, and a project opened in
// a new run of the host starts in the default context. Main thread, inside host commands.
#pragma once

#include <string>

namespace framework::effect {
class PFEffect;
}

namespace components {

// A context is its text; the owners of the other contexts define their own constants.
struct EventContext {
    std::string text;

    struct Companion {
        // "DEFAULT": the effect's own pin handling.
        static const EventContext& DEFAULT();
    };

    friend bool operator==(const EventContext&, const EventContext&) = default;
};

// The stored context, or the default when none is stored. An entry that is not a primitive fails
// with the dynamic tree's conversion error.
EventContext eventContext(framework::effect::PFEffect& effect);
// Stores the context, replacing the earlier one (the default too is stored, not removed).
void eventContext(framework::effect::PFEffect& effect, const EventContext& context);

} // namespace components
