// Resumable tracking and refinement jobs. A job starts no thread: each `resume` runs it on the
// caller's thread, on a stack of its own, up to its next frame report or its end, so a host can show
// progress and cancel between steps. A job refers to its tracker, which must outlive it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace wn {

enum class ComputationState : int { RUNNING = 0, SUCCESS = 1, FAILED = 2 };

class Computation {
public:
    // Destroying a job that was resumed and has not ended cancels it and runs it to its end on this
    // thread; its exceptions are dropped (a warning says so). A job never resumed runs nothing.
    virtual ~Computation() = default;
    // Runs the job to its next frame report or its end. An exception that ended the job comes out of
    // this call, and again out of every later call; once the job has ended a call returns at once.
    virtual void resume() = 0;
    // Asks the job to stop: the next `resume` runs it to its end, which is then FAILED. The frames
    // done before stay written.
    virtual void cancel() = 0;
    // RUNNING until the job has ended; SUCCESS when it went through, FAILED when it stopped, had
    // nothing to do or threw.
    virtual ComputationState state() const = 0;
};

using FrameCounts = std::pair<std::uint64_t, std::uint64_t>; // finished, total

class TrackerComputation : public Computation {
public:
    // The frame of the last report; empty before the first.
    virtual std::optional<int> currentFrame() const = 0;
    // Empty until the run has announced its total.
    virtual std::optional<FrameCounts> finishedAndTotalFrames() const = 0;

    std::optional<std::uint64_t> finishedFrames() const;
    std::optional<std::uint64_t> totalFrames() const;
};

class RefineComputation : public Computation {
public:
    // 0-based index of the keyframe interval being refined; empty before the first.
    virtual std::optional<std::uint64_t> currentStage() const = 0;
    virtual std::optional<std::uint64_t> totalStages() const = 0;
    // Frame reports of the current interval.
    virtual std::optional<FrameCounts> finishedAndTotalStageFrames() const = 0;
    virtual std::optional<int> currentFrame() const = 0;

    std::optional<std::uint64_t> finishedStageFrames() const;
    std::optional<std::uint64_t> totalStageFrames() const;
};

} // namespace wn
