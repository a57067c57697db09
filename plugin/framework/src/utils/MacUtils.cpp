// The platform facilities over the application stand-in and the loader.
#include "framework/utils/MacUtils.h"

#include "appkit/AppKit.h"
#include "utils/Exceptions.h"

#include <cctype>
#include <dlfcn.h>

namespace utils {
namespace {

bool isWebAddress(const std::string& address)
{
    const auto schemeEnd = address.find(':');
    if (schemeEnd == std::string::npos) {
        return false;
    }
    std::string scheme = address.substr(0, schemeEnd);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "http" || scheme == "https";
}

bool currentEventIsOneOf(appkit::EventType press, appkit::EventType drag)
{
    const std::optional<appkit::Event> event = appkit::currentEvent();
    // False when there is no current event.
    return event && (event->type == press || event->type == drag);
}

} // namespace

void Browser::open(const std::string& address)
{
    // Addresses come from servers too: only web pages are handed to the system.
    if (!appkit::isValidURL(address) || !isWebAddress(address)) {
        return;
    }
    appkit::openURL(address);
}

Keyboard& Keyboard::instance()
{
    // Built on first use; its constructor installs monitors that capture `this`, so it must be the
    // one long-lived instance.
    static Keyboard keyboard;
    return keyboard;
}

Keyboard::Keyboard()
{
    // Each monitor records the key state and returns the event unchanged, so the application still
    // receives it.
    appkit::addLocalMonitorForEventsMatchingMask(appkit::keyDownMask, [this](appkit::Event* event) {
        setState(event->keyCode, true);
        return event;
    });
    appkit::addLocalMonitorForEventsMatchingMask(appkit::keyUpMask, [this](appkit::Event* event) {
        setState(event->keyCode, false);
        return event;
    });
}

bool Keyboard::isPressed(KEY key) const
{
    return key == KEY::SPACE ? space_.load() : h_.load();
}

// Codes of other keys are ignored; the states live in atomics, so readers need no lock.
void Keyboard::setState(std::uint16_t code, bool pressed)
{
    if (code == keyCode(KEY::SPACE)) {
        space_.store(pressed);
    } else if (code == keyCode(KEY::H)) {
        h_.store(pressed);
    }
}

bool Mouse::isLMB()
{
    return currentEventIsOneOf(appkit::EventType::LeftMouseDown, appkit::EventType::LeftMouseDragged);
}

bool Mouse::isRMB()
{
    return currentEventIsOneOf(appkit::EventType::RightMouseDown, appkit::EventType::RightMouseDragged);
}

path::Path getModulePath()
{
    Dl_info info{};
    // Asks the loader which image contains this function, which gives the path of the module
    // holding this code rather than the host's.
    if (dladdr(reinterpret_cast<const void*>(&getModulePath), &info) == 0) {
        throw IllegalStateException("Can't get Dl_info.");
    }
    if (info.dli_fname == nullptr) {
        throw NullReferenceException();
    }
    return path::toPath(info.dli_fname);
}

} // namespace utils
