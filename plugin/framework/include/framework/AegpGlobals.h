// What the general entry point keeps for the whole process: the host's basic suite and the plug-in
// id. Code outside host commands builds its suites providers on the basic suite.
#pragma once

#include "hostsdk/General.h"

#include <atomic>

namespace framework {

// The basic suite stored at start-up; a read before it was stored is a null-reference error.
const SPBasicSuite& aegpPicaBasicP();
// Stores (or, with null, forgets) the basic suite.
void setAegpPicaBasicP(const SPBasicSuite* basicSuite);

// The plug-in id the host handed to the general entry point.
extern std::atomic<AEGP_PluginID> aegpPluginIdAtomic;

} // namespace framework
