/*
 * Turns the core's progress fraction into log lines. A line is written at the first report and
 * then whenever the completed steps reach the next multiple of stepsPerLine.
 */
#include "AnalysisProgress.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace box_tracking {

// stepsPerLine is a twentieth of both passes' steps, at least 1: 50 frames gives 100 steps, 5 per
// line.
AnalysisProgress::AnalysisProgress(int frames, std::ostream& log, std::function<double()> secondsNow)
    : frames(frames), log(log), secondsNow(std::move(secondsNow)), start(this->secondsNow()),
      stepsPerLine(std::max(1, 2 * frames / 20))
{}

void AnalysisProgress::report(double fraction)
{
    // Each frame is analysed twice: once forward, once backward.
    const int steps = 2 * frames;
    const int done = std::clamp(int(std::lround(fraction * steps)), 0, steps);
    if (done < nextLine)
        return;
    // With stepsPerLine 5 and done 12, the next line waits for done to reach 15.
    nextLine = (done / stepsPerLine + 1) * stepsPerLine;
    // Steps from frames onward belong to the backward pass and are counted from zero again.
    const bool forward = done < frames;
    std::ostringstream line; // the log's own number format stays as it is
    line << "analysis: " << (forward ? "forward" : "backward") << " pass " << (forward ? done : done - frames) << " of "
         << frames << " frames (" << done * 100 / steps << " % of both passes), " << std::fixed << std::setprecision(1)
         << secondsNow() - start << " s elapsed";
    log << line.str() << std::endl;
}

} // namespace box_tracking
