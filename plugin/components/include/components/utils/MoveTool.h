// Whether the user is panning the composition window with the host's hand tool, during which the
// composition-window tools leave every event but drawing alone.
#pragma once

namespace components::utils {

// True while Space or H is held (as the process-wide keyboard watcher saw them; its first use
// installs the key monitors, so a key already down counts once pressed again) or while the current
// event of the application's key window is an other-mouse-button press. Two flag reads and the
// current event: cheap enough for every event.
bool isMoveToolActive();

} // namespace components::utils
