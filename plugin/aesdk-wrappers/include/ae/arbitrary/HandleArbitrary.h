// The answer to the host's arbitrary-data command, for every arbitrary-data parameter.
#pragma once

#include "ae/InData.h"

#include "hostsdk/Effect.h"
#include "utils/Lifetime.h"

namespace ae::arbitrary {

// Dispatches the host's request in `extra` to the handler its refcon names. Missing pointers raise
// host error 512 (a missing value handle of Flat Size or Print Size: a null-reference error); a
// flat or print buffer too small for the text and its NUL is left untouched and raises 512; a text
// without a NUL within the host's stated size is cut at that size. Commands above 10 are logged and
// ignored. The handle suite is acquired on `lifetime`.
void handleArbitrary(const InData& inData, PF_ArbParamsExtra* extra, const utils::Lifetime& lifetime);

} // namespace ae::arbitrary
