// The conversion of a checked-out layer image (8, 16 or 32 bits per channel) into the 8-bit mask of
// one of its channels, bottom row first, spread over the host's processors.
#pragma once

#include "components/MasksManager.h"

#include "ae/InData.h"
#include "corvane/wn/TrackerInputs.h"
#include "hostsdk/Effect.h"
#include "utils/Lifetime.h"

#include <optional>

namespace components::inputs {

// The mask of `channel` of `image`, made on `lifetime`; none (and nothing made) when the image has no
// pixels. Mask row r holds image row height - 1 - r. The colour channels ask the host's colour
// callbacks; byte values of deeper pixels are truncated and clamped to 0..255 (NaN gives 0). Host
// error codes raise the host error; a pixel format other than the three fails "Impossible branch"; a
// mask image the core could not make raises the core's error before anything is written.
std::optional<corvane::wn::LoadedMask> toMask(const ae::InData& inData, const PF_LayerDef& image,
                                              MasksManager::Channel channel, const utils::Lifetime& lifetime);

} // namespace components::inputs
