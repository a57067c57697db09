// The whole client of a tracking run: its inputs, its keyframe poses and the sink of its results.
#pragma once

#include "tracking/ClientInterfaces.h"

namespace ot::tracking {

class ExecutorClient : public ::tracking::ViewInputI,
                       public ::tracking::TrackingClientI,
                       public ::tracking::ViewOutputI {
public:
    ~ExecutorClient() override = default;
};

} // namespace ot::tracking
