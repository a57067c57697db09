// A view over the host's out-data record of one effect command. Every write goes straight into the
// record, so the host finds exactly what the handlers wrote; it must not outlive its command.
#pragma once

#include "ae/NativeParam.h"
#include "ae/OutFlags.h"

#include "hostsdk/Effect.h"

#include <cstdint>

namespace ae {

class OutData {
public:
    // `record` must not be null.
    explicit OutData(PF_OutData* record);

    NativeParam<PF_Handle> globalData;
    NativeParam<std::int32_t> numParams;
    // A bit set of `ae::OutFlags` values.
    NativeParam<std::int32_t> outFlags;
    // Sets the flag's bit in `outFlags`, keeping the bits already set there.
    void addOutFlag(OutFlags flag) const;
    // The host's second flag word, written whole.
    NativeParam<std::int32_t> outFlags2;
    // NUL-terminated UTF-8 in the record's 256-byte field: at most 255 bytes of text are kept.
    NativeStringParam returnMessage;
    NativeParam<std::uint32_t> myVersion;
    NativeParam<PF_Handle> sequenceData;

    PF_OutData* record() const { return record_; }

private:
    PF_OutData* record_;
};

} // namespace ae
