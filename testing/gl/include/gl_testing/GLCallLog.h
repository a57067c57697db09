// The log of the checked GL calls, recorded while it lives: "D|<call text>" for each call that
// passed, "E|<call text> throws <failure>" for one that failed.
#pragma once

#include "pluginlog_testing/RecordedLog.h"

namespace gltest {

// The tag of the GL calls' logger.
inline constexpr const char* glCallsTag = "io.corvane.opengl.GL.Companion";

class GLCallLog : public pluginlog_testing::RecordedLog {
public:
    GLCallLog() : RecordedLog(glCallsTag, logging::Severity::Debug) {}
};

} // namespace gltest
