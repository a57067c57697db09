// Records the plug-in's log lines of one tag while it lives: it replaces the facade's writers and sets
// the minimum severity, and puts the default writer and the Info minimum back when it goes.
#pragma once

#include "log/Facade.h"

#include <memory>
#include <string>
#include <vector>

namespace pluginlog_testing {

class RecordedLog {
public:
    RecordedLog(std::string tag, logging::Severity minimum);
    ~RecordedLog();
    RecordedLog(const RecordedLog&) = delete;
    RecordedLog& operator=(const RecordedLog&) = delete;

    // The lines recorded since the last call, as "<severity letter>|<message>" with the letters
    // V, D, I, W, E and A; thread-safe.
    std::vector<std::string> take();

private:
    class Writer;
    std::shared_ptr<Writer> writer_;
};

} // namespace pluginlog_testing
