// The texts of the tracking run's failures.
#include "tracking/Exceptions.h"

#include "ui_strings/UiStrings.h"

namespace tracking {

NotEnoughFeaturesException::NotEnoughFeaturesException(frame_t from, frame_t to)
    : ExecutionException(ui_strings::trackingNotEnoughFeaturesCommon(from, to)), from(from), to(to)
{}

} // namespace tracking
