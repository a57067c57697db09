// User-facing warnings by key, with a time-out before a key may be raised again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace wn {

class WarningsManager {
public:
    struct ActiveWarning {
        std::string text;
        bool hasTimeout = false;
        bool operator==(ActiveWarning const&) const = default;
    };

    // Microseconds on the system clock; tests pass their own.
    using Clock = std::function<std::int64_t()>;

    WarningsManager();
    explicit WarningsManager(Clock clock);

    // Raises `key` with `text`. An active key with the same text is left alone; another text replaces
    // it. An inactive key is raised only when its time-out has passed; then a new time-out starts.
    // `held` (for a key not released) only records the text among the held ones.
    void addWarning(std::string const& key, std::string const& text, unsigned long timeoutSeconds, bool held);

    // Removes the active warning of `key`, if any (one change).
    void removeWarning(std::string const& key);

    // True, and a new deadline of now + timeout stored, when `key` may be raised now.
    bool checkTimeout(std::string const& key, unsigned long timeoutSeconds);

    std::map<std::string, ActiveWarning> const& activeWarnings() const { return active; }
    std::set<std::string> const& heldTexts() const { return held; }
    std::set<std::string> const& releasedKeys() const { return released; }
    // Counts the changes of the active warnings.
    std::uint32_t version() const { return changes; }

private:
    std::map<std::string, std::int64_t> deadlines;
    std::map<std::string, ActiveWarning> active;
    std::set<std::string> held;
    std::set<std::string> released;
    std::uint32_t changes = 0;
    Clock now;
};

} // namespace wn
