// Small process-wide facilities that reach the platform directly: the browser, held keys, the mouse
// button of the current event and the plug-in's own file. Main thread, where events are delivered.
#pragma once

#include "path/Path.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace utils {

class Browser {
public:
    // Opens an http or https address in the default browser; anything else opens nothing.
    static void open(const std::string& address);
};

class Keyboard {
public:
    enum class KEY { SPACE = 0, H = 1 };
    static constexpr std::uint16_t keyCode(KEY key) { return key == KEY::SPACE ? 49 : 4; }

    // Created on first use, which installs the key-down and key-up monitors for good.
    static Keyboard& instance();
    bool isPressed(KEY key) const;

private:
    Keyboard();
    void setState(std::uint16_t keyCode, bool pressed);

    std::atomic<bool> space_{false};
    std::atomic<bool> h_{false};
};

class Mouse {
public:
    // Whether the event being processed is a press or a drag of the left (types 1 and 6) or the right
    // button (types 3 and 7): a brush stroke keeps its button through its drags. Releases, other
    // buttons and mouse moves answer false.
    static bool isLMB();
    static bool isRMB();
};

// The file of the loaded plug-in; "Can't get Dl_info." when the loader can't tell.
path::Path getModulePath();

} // namespace utils
