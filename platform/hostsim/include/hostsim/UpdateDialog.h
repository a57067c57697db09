// The update dialog played by the script engine: the script's external object is loaded as the script
// loads it, then the buttons a test lists are pressed by their labels. "Download" calls `download` and
// leaves the dialog open; the pause and skip buttons call `pause` and `skip` and close it; the close
// button closes it. Presses after the dialog closed are not made.
#pragma once

#include "hostsim/ScriptEngine.h"

#include <string>
#include <vector>

namespace hostsim {

struct UpdateDialogPresses {
    // How the script number `effectPtr` reaches the functions.
    enum class Number { Double, Integer };

    std::vector<std::string> labels; // the buttons' labels, in the order they are pressed
    Number number = Number::Double;
    double addedFraction = 0.0; // added to a double, as a script's arithmetic might
};

// The answer for the dialog's final statement "showUpdater(uiStrings, effectPtr);". A library that does
// not load is the engine's error; a script without the dialog's parts too.
ScriptEngine::Action playUpdateDialog(ScriptEngine& engine, UpdateDialogPresses presses);

} // namespace hostsim
