// Questions the tests ask the core about its geometries and trackers.
#pragma once

#include "corvane/wn.h"

namespace solidwatchtest {

// Whether the core still knows the geometry: a deleted handle is refused by its registry.
inline bool liveGeo(const wn_Geo* geo)
{
    wn_getLastError();
    wn_Geo_meshesCount(geo);
    return wn_getLastError() == wn_ErrorType_None;
}

// Whether the core still knows the tracker.
inline bool liveTracker(wn_SolidWatch* tracker)
{
    wn_getLastError();
    wn_SolidWatch_pinsCount(tracker);
    return wn_getLastError() == wn_ErrorType_None;
}

} // namespace solidwatchtest
