// Linked exports address the effect's layer by name in their expressions, so that name must be unique
// in its composition before an export writes one.
#pragma once

namespace framework::effect {
class PFEffect;
}

namespace components::exports {

// When another layer of the composition shares the effect layer's expression name, renames the
// effect's layer: "Solid 3" becomes "Solid 4", "Tracker" becomes "Tracker 1". The new name is not
// checked again. A final number beyond 32 bits raises NumberFormatException and renames nothing; host
// failures propagate.
void renameEffectLayerIfNameIsDuplicated(framework::effect::PFEffect& effect);

} // namespace components::exports
