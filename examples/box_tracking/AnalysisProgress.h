// Progress lines of the clip analysis, from the fraction the core reports before each frame of its
// forward and its backward pass.
#pragma once

#include <functional>
#include <ostream>

namespace box_tracking {

class AnalysisProgress {
public:
    // `secondsNow` is the clock the elapsed time is read from.
    AnalysisProgress(int frames, std::ostream& log, std::function<double()> secondsNow);

    // Prints a line at the first report and then at every twentieth of the work.
    void report(double fraction);

private:
    int frames;
    std::ostream& log;
    std::function<double()> secondsNow;
    double start;
    int stepsPerLine;
    int nextLine = 0;
};

} // namespace box_tracking
