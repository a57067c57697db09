// A view over the host's in-data record of one effect command. It reads every field at the moment it
// is used and copies nothing but the application id; it must not outlive its command.
#pragma once

#include "ae/NativeParam.h"

#include "hostsdk/Effect.h"

#include <cstdint>

namespace ae {

class InData {
public:
    // `record` must not be null.
    explicit InData(PF_InData* record);

    const PF_InteractCallbacks& inter() const { return record_->inter; }
    // The host's effect reference; null when the host gave none.
    PF_ProgPtr effectRef() const { return record_->effect_ref; }
    // The host's basic suite, source of every suites provider; a record without one fails.
    const SPBasicSuite& picaBasicP() const;

    NativeParam<PF_Handle> globalData;
    NativeParam<PF_Handle> sequenceData;

    std::int32_t width() const { return record_->width; }
    std::int32_t height() const { return record_->height; }
    std::int32_t currentTime() const { return record_->current_time; }
    std::int32_t timeStep() const { return record_->time_step; }
    std::uint32_t timeScale() const { return record_->time_scale; }
    PF_RationalScale pixelAspectRatio() const { return record_->pixel_aspect_ratio; }
    // The application id as it was when the view was made.
    std::int32_t applId() const { return applId_; }

    PF_InData* record() const { return record_; }

private:
    PF_InData* record_;
    std::int32_t applId_;
};

} // namespace ae
