// Starting a new run of the current program, for tests that reopen a saved project in a fresh host (a
// plug-in is never unloaded and loaded again within one process) or that need a process of their own.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hostsim {

// Runs this executable again with `arguments` and the current environment plus `environment`, waits
// for it and returns its exit status (128 + signal number when a signal ended it).
int runSelfInNewProcess(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& environment);

// For a test that must run alone in a process (per-process state such as a plug-in loaded once or
// settings read once): true in the new run started for the test `name`; elsewhere it runs this
// executable again for that test alone, with `environment` added, and answers false once the new run
// has passed. A new run that fails throws, which fails the test that started it.
bool inOwnProcess(const std::string& name, std::map<std::string, std::string> environment = {});

} // namespace hostsim
