// The application facilities stand-in.
#include "appkit/AppKit.h"

#include <mutex>
#include <regex>
#include <climits>
#include <sys/syscall.h>
#include <unistd.h>

namespace appkit {
namespace {

struct Monitor {
    std::uint64_t id;
    std::uint64_t mask;
    MonitorHandler handler;
};

struct State {
    std::mutex mutex;
    bool nameReplaced = false;
    std::optional<std::string> replacedName;
    bool hostNameReplaced = false;
    std::optional<std::string> replacedHostName;
    std::vector<Monitor> monitors;
    // Handles are never reused within the process, so a stale handle can't remove a newer monitor.
    std::uint64_t lastMonitorId = 0;
    bool failNextMonitor = false;
    ApplicationState application;
    std::vector<std::string> urls;
};

// Lives as long as the process and is never destroyed: a monitor's handler may belong to a library
// that is already unloaded when the process ends, and the plug-in may still call in from its own
// exit-time destructors.
State& state()
{
    static State* const instance = new State;
    return *instance;
}

std::optional<std::string> runningExecutableName()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    const std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(path.find_last_of('/') + 1);
}

// What gethostname gives; none when it fails.
std::optional<std::string> systemHostName()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        return std::nullopt;
    }
    return std::string(buffer);
}

// The name as one path segment: every byte that would split or break it becomes '-'; an empty name
// is none.
std::optional<std::string> pathSafe(std::optional<std::string> name)
{
    if (!name || name->empty()) {
        return std::nullopt;
    }
    for (char& c : *name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            c = '-';
        }
    }
    return name;
}

} // namespace

std::optional<std::string> executableName()
{
    {
        std::lock_guard lock(state().mutex);
        if (state().nameReplaced) {
            return state().replacedName;
        }
    }
    return runningExecutableName();
}

void setExecutableName(std::optional<std::string> name)
{
    std::lock_guard lock(state().mutex);
    state().nameReplaced = true;
    state().replacedName = std::move(name);
}

std::optional<std::string> localizedHostName()
{
    {
        std::lock_guard lock(state().mutex);
        if (state().hostNameReplaced) {
            return pathSafe(state().replacedHostName);
        }
    }
    return pathSafe(systemHostName());
}

void setLocalizedHostName(std::optional<std::string> name)
{
    std::lock_guard lock(state().mutex);
    state().hostNameReplaced = true;
    state().replacedHostName = std::move(name);
}

std::optional<MonitorHandle> addLocalMonitorForEventsMatchingMask(std::uint64_t mask, MonitorHandler handler)
{
    std::lock_guard lock(state().mutex);
    if (state().failNextMonitor) {
        state().failNextMonitor = false;
        return std::nullopt;
    }
    const std::uint64_t id = ++state().lastMonitorId;
    state().monitors.push_back(Monitor{id, mask, std::move(handler)});
    return MonitorHandle{id};
}

void removeMonitor(MonitorHandle monitor)
{
    std::lock_guard lock(state().mutex);
    std::erase_if(state().monitors, [&](const Monitor& installed) { return installed.id == monitor.id; });
}

void failNextMonitorInstallation()
{
    std::lock_guard lock(state().mutex);
    state().failNextMonitor = true;
}

Event* dispatchEvent(Event* event)
{
    std::vector<Monitor> monitors;
    {
        std::lock_guard lock(state().mutex);
        monitors = state().monitors;
    }
    for (const Monitor& monitor : monitors) {
        if (event == nullptr) {
            break;
        }
        if (monitor.mask & (std::uint64_t{1} << static_cast<std::int32_t>(event->type))) {
            event = monitor.handler(event);
        }
    }
    return event;
}

void setApplicationState(ApplicationState application)
{
    std::lock_guard lock(state().mutex);
    state().application = std::move(application);
}

std::optional<Event> currentEvent()
{
    std::lock_guard lock(state().mutex);
    const ApplicationState& application = state().application;
    if (!application.hasApplication || !application.hasKeyWindow) {
        return std::nullopt;
    }
    return application.currentEvent;
}

bool isValidURL(const std::string& text)
{
    static const std::regex absolute(R"([A-Za-z][A-Za-z0-9+.\-]*:[^\s]*)");
    return std::regex_match(text, absolute);
}

void openURL(const std::string& url)
{
    std::lock_guard lock(state().mutex);
    state().urls.push_back(url);
}

std::vector<std::string> openedURLs()
{
    std::lock_guard lock(state().mutex);
    return state().urls;
}

bool isMainThread()
{
    // On Linux the first thread's id is the process id.
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

void reset()
{
    std::lock_guard lock(state().mutex);
    state().nameReplaced = false;
    state().replacedName.reset();
    state().hostNameReplaced = false;
    state().replacedHostName.reset();
    state().monitors.clear();
    state().failNextMonitor = false;
    state().application = {};
    state().urls.clear();
}

} // namespace appkit
