// Progress reporting and abort requests of long jobs; progress is a fraction in [0, 1].
#pragma once

namespace wn::utils {

class ProgressCallback {
public:
    // True asks the job to abort.
    virtual bool setProgressAndCheckAbort(double progress) const = 0;
    virtual ~ProgressCallback() = default;
};

// Maps a sub-job's 0 … 1 onto [from, to] of the enclosing job and passes its abort answer back.
class ProgressIntervalWrapper final : public ProgressCallback {
public:
    ProgressIntervalWrapper(ProgressCallback const& inner, double from, double to) : inner(inner), from(from), to(to) {}

    bool setProgressAndCheckAbort(double progress) const override
    {
        return inner.setProgressAndCheckAbort(from + (to - from) * progress);
    }

private:
    ProgressCallback const& inner;
    double from;
    double to;
};

class NoProgressCallback final : public ProgressCallback {
public:
    bool setProgressAndCheckAbort(double) const override { return false; }
};

} // namespace wn::utils
