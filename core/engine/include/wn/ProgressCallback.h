// How a synchronous track or refinement reports its progress and learns that it should stop.
#pragma once

namespace wn {

class TrackerProgressCallback {
public:
    virtual ~TrackerProgressCallback() = default;
    // The number of frame reports the run will make.
    virtual void setTotalFrames(unsigned long count) const = 0;
    // One frame done; true asks the run to stop.
    virtual bool setProgressAndCheckAbort(int frame) const = 0;
};

class RefineProgressCallback {
public:
    virtual ~RefineProgressCallback() = default;
    // The number of keyframe intervals the refinement covers.
    virtual void setTotalStages(unsigned long count) const = 0;
    // The next interval starts; it will make `frameReports` frame reports.
    virtual void setProgressStage(unsigned long frameReports) const = 0;
    // One frame done; true asks the refinement to stop.
    virtual bool setProgressAndCheckAbort(int frame) const = 0;
};

// Never asks to stop; for runs that nobody watches.
class NoProgressTrackerCallback : public TrackerProgressCallback {
public:
    void setTotalFrames(unsigned long) const override {}
    bool setProgressAndCheckAbort(int) const override { return false; }
};

} // namespace wn
