// Questions the tests ask the core about its geometries.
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

} // namespace solidwatchtest
