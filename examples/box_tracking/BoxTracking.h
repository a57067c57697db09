// A host of the core library over its public C header only: it renders a textured box with known
// poses before a moving background, pins the box's pose on the first frame, tracks it through the clip
// (from the frames, or from an analysis file written first), measures the track against the truth,
// writes it as an animated FBX file and draws a contact sheet of the result. The command-line program
// and its test drive the same calls through `trackBox`.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace box_tracking {

// Below this the box shows too few pixels to be tracked through the default 120 frames: at 320 x 240
// the corners drift about 5 % of the box's width, at 640 x 360 well under 1 %.
constexpr int MIN_WIDTH = 640;
constexpr int MIN_HEIGHT = 360;

struct Options {
    int width = 1920;
    int height = 1080;
    int frames = 120;
    // Tracks from an analysis file written first instead of from the frames.
    bool analysis = false;
    // A still background behind the box instead of one that moves on a path of its own.
    bool stillBackground = false;
    // Where the animated FBX file goes (the analysis file goes beside it).
    std::string fbxPath = "box-track.fbx";
    // Where the contact sheet of the first, middle and last frame goes.
    std::string sheetPath = "box-track.png";

    std::string analysisPath() const;
};

// How well one tracked frame matches the truth.
struct FrameError {
    int frame = 0;
    double rotationDegrees = 0; // angle of R_est · R_trueᵀ
    double meanCornerPixels = 0; // over the box's 8 corners
    double maxCornerPixels = 0;
    double milliseconds = 0; // the resumes that tracked it, less the host's rendering
};

struct Report {
    std::vector<FrameError> frames; // every tracked frame after the first, ascending
    std::vector<int> trackedFrames; // every frame the tracker holds a result for
    std::vector<std::array<float, 16>> trackedModels; // their model matrices, column by column
    double analysisMilliseconds = 0; // the analysis, less the host's rendering; 0 without one
    double firstResumeMilliseconds = 0; // opening the run and reading the first frame

    double meanRotationDegrees() const;
    double meanCornerPixels() const;
    double maxCornerPixels() const;
    double meanMilliseconds() const;
};

// A call of the core library that failed: its name, the error kind and text.
class CoreError : public std::runtime_error {
public:
    CoreError(std::string const& call, int kind, std::string const& text);
};

// Renders, pins, tracks, measures, writes the FBX file and the contact sheet; progress lines go to
// `log` as the work goes. Before any work: std::invalid_argument for unusable options (sizes and
// lengths this machine's memory cannot hold, output names the writers cannot write), std::runtime_error
// for an output file that cannot be written. CoreError when a call fails. The outputs are replaced as one
// set once all are whole (OutputFiles.h): a run that fails or is ended by SIGINT, SIGTERM or SIGHUP leaves
// the previous set as it was and removes its partial files.
Report trackBox(Options const& options, std::ostream& log);

// The first frame at which a corner of the box lies outside the clip's frame; none when the box stays
// in view throughout, as it does for every accepted size and length (its path turns in a loop).
std::optional<int> firstFrameOutOfView(Options const& options);

// The options of the command line; std::invalid_argument for an unknown or malformed one. None for
// --help.
std::optional<Options> parseCommandLine(std::vector<std::string> const& arguments);
char const* usage();

} // namespace box_tracking
