// Collects the core's log lines through the host line handler (installed once per process).
#pragma once

#include <string>
#include <vector>

namespace face_testing {

struct LoggedLine {
    std::string severity; // "WARN", "DEBUG", ...
    std::string message; // the text after the line's prefix, without the line feed
    bool operator==(LoggedLine const&) const = default;
};

class LogCapture {
public:
    static void install();
    static void clear();
    static std::vector<LoggedLine> lines();
    // Messages of the lines of that severity, in order.
    static std::vector<std::string> messages(std::string const& severity);
    // Of those, the messages that begin with one of the prefixes.
    static std::vector<std::string> messagesStartingWith(std::string const& severity,
                                                         std::vector<std::string> const& prefixes);
};

} // namespace face_testing
