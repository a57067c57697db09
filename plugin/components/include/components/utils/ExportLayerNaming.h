// The number in the name of a layer an export creates: a fixed prefix, a blank, and one more than the
// largest number that layers of the composition already carry after that prefix ("Exported Camera
// SW 8" beside "… 1" and "… 7").
//
// This namespace is `components::utils`: code inside `namespace components` that includes this
// header names the plug-in's foundations `::utils`.
#pragma once

#include "ae/aegp/Comp.h"
#include "ae/aegp/Layer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace components::utils {

// Reads every layer's display name (its own name, else its source's), keeps those that begin with
// `prefix` (case-sensitive), and reads the rest, trimmed of white space at both ends, as a decimal
// integer: an optional sign and digits of any script, within 32 bits; other rests are ignored. The
// largest number read plus 1 (wrapping in 32 bits), or 1 when none is read. Host failures propagate.
std::int32_t getNextExportLayerIndexForPrefix(std::string_view prefix, ae::aegp::Comp& comp);

// The name an expression finds the layer by: its own name, else its source's, as it stands.
std::string expressionLayerName(const ae::aegp::Layer& layer);

} // namespace components::utils
