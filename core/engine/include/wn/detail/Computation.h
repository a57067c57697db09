// The machinery of the resumable jobs: a job body on a fiber, the progress record it writes between
// suspensions, and the progress callbacks that suspend it at every frame report.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "threading/Fiber.h"
#include "wn/Computation.h"
#include "wn/ProgressCallback.h"

namespace wn::detail {

struct TrackerProgress {
    std::optional<int> currentFrame; // the last frame reported
    std::optional<FrameCounts> frames;
};

struct RefineProgress {
    std::optional<int> currentFrame;
    std::optional<std::uint64_t> currentStage; // 0-based
    std::optional<std::uint64_t> totalStages;
    std::optional<FrameCounts> stageFrames;
};

// What a job body sees: its progress record, the cancel flag, and the way back to its resumer.
template <class Progress>
struct ComputationContext {
    Progress* progress;
    bool const* cancelled;
    threading::Fiber::Suspender* suspend;

    // After a frame report: true at once when cancelled, otherwise suspends and answers, when
    // resumed, whether the job was cancelled meanwhile.
    bool suspendAndCheckAbort() const;
};

template <class Progress>
class Computation {
public:
    using Body = std::function<bool(ComputationContext<Progress> const&)>;

    // Allocates the job's stack; runs nothing.
    explicit Computation(Body body);
    ~Computation();
    Computation(Computation const&) = delete;
    Computation& operator=(Computation const&) = delete;

    void resume();
    void cancel() { cancelled = true; }
    ComputationState state() const;
    Progress const& progress() const { return record; }

private:
    Progress record;
    std::optional<bool> result; // present once the body has returned
    bool started = false; // resumed at least once
    bool cancelled = false;
    std::exception_ptr failure; // kept once the body has thrown
    Body body;
    // Last: it is unwound while everything its body refers to still exists.
    threading::Fiber fiber;
};

extern template class Computation<TrackerProgress>;
extern template class Computation<RefineProgress>;

class TrackerComputation : public wn::TrackerComputation {
public:
    using Function = std::function<bool(wn::TrackerProgressCallback const&)>;

    // The progress callback handed to the job function.
    class Wrapper : public wn::TrackerProgressCallback {
    public:
        explicit Wrapper(ComputationContext<TrackerProgress> const& context) : context(&context) {}
        void setTotalFrames(unsigned long count) const override;
        bool setProgressAndCheckAbort(int frame) const override;

    private:
        ComputationContext<TrackerProgress> const* context;
    };

    explicit TrackerComputation(Function function);

    void resume() override { computation.resume(); }
    void cancel() override { computation.cancel(); }
    ComputationState state() const override { return computation.state(); }
    std::optional<int> currentFrame() const override { return computation.progress().currentFrame; }
    std::optional<FrameCounts> finishedAndTotalFrames() const override { return computation.progress().frames; }

private:
    detail::Computation<TrackerProgress> computation;
};

class RefineComputation : public wn::RefineComputation {
public:
    using Function = std::function<bool(wn::RefineProgressCallback const&)>;

    class Wrapper : public wn::RefineProgressCallback {
    public:
        explicit Wrapper(ComputationContext<RefineProgress> const& context) : context(&context) {}
        void setTotalStages(unsigned long count) const override;
        void setProgressStage(unsigned long frameReports) const override;
        bool setProgressAndCheckAbort(int frame) const override;

    private:
        ComputationContext<RefineProgress> const* context;
    };

    explicit RefineComputation(Function function);

    void resume() override { computation.resume(); }
    void cancel() override { computation.cancel(); }
    ComputationState state() const override { return computation.state(); }
    std::optional<std::uint64_t> currentStage() const override { return computation.progress().currentStage; }
    std::optional<std::uint64_t> totalStages() const override { return computation.progress().totalStages; }
    std::optional<FrameCounts> finishedAndTotalStageFrames() const override
    {
        return computation.progress().stageFrames;
    }
    std::optional<int> currentFrame() const override { return computation.progress().currentFrame; }

private:
    detail::Computation<RefineProgress> computation;
};

} // namespace wn::detail
