// The few macOS application facilities the plug-in calls, as a stand-in: the host executable's name,
// the computer's name, local event monitors fed by an injectable event bus, the application's current
// event, and opening a URL (recorded, never opened). All of it is process-wide.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace appkit {

// The last path component of the main bundle's executable URL: by default the running executable's
// file name; none when it can't be found.
std::optional<std::string> executableName();
// Tests: replaces the name (none: the bundle has no executable URL); reset() gives the default back.
void setExecutableName(std::optional<std::string> name);

// The computer's name as the system reports it (NSHost's localized name): the host name from
// gethostname, made safe as one path segment (path separators and control characters become '-');
// none when the system gives no name.
std::optional<std::string> localizedHostName();
// Tests: replaces what the system gives (made safe the same way; none: the system gives none);
// reset() gives the system's back.
void setLocalizedHostName(std::optional<std::string> name);

// Event types and masks as the platform numbers them.
enum class EventType : std::int32_t {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    ScrollWheel = 22,
    // A button other than the left and the right one.
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
};
inline constexpr std::uint64_t keyDownMask = 0x400;
inline constexpr std::uint64_t keyUpMask = 0x800;

struct Event {
    EventType type = EventType::KeyDown;
    std::uint16_t keyCode = 0;
};

// A local monitor: gets the event and returns the event to pass on (or null to swallow it).
using MonitorHandler = std::function<Event*(Event*)>;
// The monitor object the platform answers: opaque, only good for removing that monitor.
struct MonitorHandle {
    std::uint64_t id = 0;
    friend bool operator==(const MonitorHandle&, const MonitorHandle&) = default;
};
// Installs a monitor for the event types whose bit (1 << type) is in `mask` and answers its handle;
// none when the platform gives no monitor (then nothing is installed).
std::optional<MonitorHandle> addLocalMonitorForEventsMatchingMask(std::uint64_t mask, MonitorHandler handler);
// Removes the monitor; an unknown or already removed handle does nothing.
void removeMonitor(MonitorHandle monitor);
// Tests: the next installation answers none and installs nothing.
void failNextMonitorInstallation();
// The event bus: runs the matching monitors in installation order and returns what the last one
// passed on (the event itself when none matches).
Event* dispatchEvent(Event* event);

// NSApp, its key window and that window's current event; set by tests (none by default).
struct ApplicationState {
    bool hasApplication = false;
    bool hasKeyWindow = false;
    std::optional<Event> currentEvent;
};
void setApplicationState(ApplicationState state);
// The key window's current event, when there is an application with a key window and an event.
std::optional<Event> currentEvent();

// NSThread isMainThread: whether the calling thread is the process's first thread (the one `main`
// ran on), which stands for the application's main thread.
bool isMainThread();

// NSURL URLWithString: false (nil) for a text that is not an absolute URL with a scheme.
bool isValidURL(const std::string& text);
// NSWorkspace openURL: records the address (for the whole process), never opens it.
void openURL(const std::string& url);
std::vector<std::string> openedURLs();

// Tests: forgets monitors (and a pending installation failure), recorded URLs, the application state and a replaced executable or host
// name.
void reset();

} // namespace appkit
