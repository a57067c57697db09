// The example program's command line.
#include "BoxTracking.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace box_tracking {
namespace {

// A whole number written in decimal digits alone: no sign, no blank, nothing else, so that every numeric
// option reads the same texts.
int integerOption(std::string const& name, std::string const& text, int least, std::string const& why)
{
    // Stays 0 unless from_chars reads a whole number; an out-of-range text leaves it unchanged.
    int value = 0;
    // Rejects what from_chars alone would accept or half-read: "-5", "+5", " 5", "5x" and the
    // empty text all fail here.
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone that overflow int, e.g. "3000000000" against 2147483647, get their own message,
    // not the "at least" one.
    if (digitsOnly && read.ec == std::errc::result_out_of_range)
        throw std::invalid_argument(name + " takes a whole number of at most " +
                                    std::to_string(std::numeric_limits<int>::max()) + ": \"" + text + "\" is too large");
    // Anything else: non-digits, or a value under `least`; e.g. "--width 320" reads "needs a whole
    // number of at least 640 (a smaller clip …), not "320"".
    if (!digitsOnly || read.ec != std::errc() || value < least)
        throw std::invalid_argument(name + " needs a whole number of at least " + std::to_string(least) + why +
                                    ", not \"" + text + "\"");
    return value;
}

} // namespace

// Reads the arguments left to right; a repeated option overwrites the earlier one, and options not
// given keep their defaults from Options.
std::optional<Options> parseCommandLine(std::vector<std::string> const& arguments)
{
    // Appended only to the --width and --height messages, after their least value.
    const std::string tooSmall = " (a smaller clip shows the box too small to track)";
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        // Returns at once, so "--help --bogus" asks for help, while "--bogus --help" throws before
        // reaching it.
        if (argument == "--help" || argument == "-h")
            return std::nullopt;
        if (argument == "--analysis") {
            options.analysis = true;
            continue;
        }
        if (argument == "--still-background") {
            options.stillBackground = true;
            continue;
        }
        const bool takesValue = argument == "--width" || argument == "--height" || argument == "--frames" ||
            argument == "--output" || argument == "--sheet";
        if (!takesValue)
            throw std::invalid_argument("unknown option: " + argument);
        // An option that takes a value but comes last has nothing to read.
        if (i + 1 >= arguments.size())
            throw std::invalid_argument(argument + " needs a value");
        // The next argument is taken as the value whatever it is: "--output --analysis" names the
        // FBX file "--analysis".
        std::string const& value = arguments[++i];
        if (argument == "--width")
            options.width = integerOption(argument, value, MIN_WIDTH, tooSmall);
        else if (argument == "--height")
            options.height = integerOption(argument, value, MIN_HEIGHT, tooSmall);
        else if (argument == "--frames")
            options.frames = integerOption(argument, value, 2, "");
        else if (argument == "--output")
            options.fbxPath = value;
        else
            options.sheetPath = value;
    }
    // Only the syntax and the least values are checked here; memory and the output names are not.
    return options;
}

char const* usage()
{
    // Spells out the defaults and minimums rather than reading them, so it must follow Options and
    // MIN_WIDTH/MIN_HEIGHT by hand.
    return "usage: corvane_box_tracking [--width N] [--height N] [--frames N] [--analysis] [--still-background]\n"
           "                             [--output FILE.fbx] [--sheet FILE.png|.jpg|...]\n"
           "  Renders a textured box with known poses (default 1920 x 1080, at least 640 x 360; 120 frames)\n"
           "  before a background that moves on a path of its own, pins the box's pose on frame 0, tracks it\n"
           "  through the clip with the core library and prints each frame's errors against the truth and its\n"
           "  time as it is tracked. --analysis writes the clip's analysis file (FILE.analysis beside the FBX\n"
           "  file) first, showing its progress, and tracks from it; --still-background keeps the background\n"
           "  still. The track is written as an animated FBX file (default box-track.fbx) and a contact sheet of\n"
           "  the first, middle and last frame, the true box in orange and the tracked one in cyan, as a\n"
           "  picture in the format its extension names (default box-track.png). Numbers are given in digits\n"
           "  alone. A clip this machine's memory cannot hold is refused with the largest that fits. Every output\n"
           "  file is tried before any work (a device, a pipe or a folder is refused); each is written whole as\n"
           "  FILE.partial beside it, and all are renamed once all are whole, so that a failed or interrupted\n"
           "  run leaves the previous files as they were.\n";
}

} // namespace box_tracking
