// Starting a new run of the current program, for tests that reopen a saved project in a fresh host:
// a plug-in is never unloaded and loaded again within one process.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hostsim {

// Runs this executable again with `arguments` and the current environment plus `environment`, waits
// for it and returns its exit status (128 + signal number when a signal ended it).
int runSelfInNewProcess(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment);

} // namespace hostsim
