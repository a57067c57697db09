#include "components/utils/MoveTool.h"

#include "appkit/AppKit.h"
#include "framework/utils/MacUtils.h"

#include <cstdint>
#include <optional>

namespace components::utils {

bool isMoveToolActive()
{
    const ::utils::Keyboard& keyboard = ::utils::Keyboard::instance();
    if (keyboard.isPressed(::utils::Keyboard::KEY::SPACE) || keyboard.isPressed(::utils::Keyboard::KEY::H)) {
        return true;
    }
    const std::optional<appkit::Event> event = appkit::currentEvent();
    // The type as the platform's unsigned 64-bit number: no other value may pass for it.
    return event && static_cast<std::uint64_t>(event->type) ==
                        static_cast<std::uint64_t>(appkit::EventType::OtherMouseDown);
}

} // namespace components::utils
