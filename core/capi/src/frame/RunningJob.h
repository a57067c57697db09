// Whether a job handle's job is running: one of its resumes is on the stack of some call. A host may
// call back into the library from a job's callbacks; deleting the job, or the tracker it runs on,
// from there would free the stack the job runs on, so such a deletion is refused and the handle stays
// valid until the resume has returned.
#pragma once

#include <atomic>
#include <stdexcept>
#include <utility>

namespace wn::c::detail {

class RunningJob {
public:
    // Runs `resume` with the job marked as running.
    template <class Resume>
    decltype(auto) resume(Resume&& body)
    {
        const Mark mark(depth);
        return std::forward<Resume>(body)();
    }

    bool running() const { return depth.load() > 0; }

    // std::logic_error (kind 1) with `text` while the job runs.
    void requireStopped(char const* text) const
    {
        if (running())
            throw std::logic_error(text);
    }

private:
    // Counts rather than flags: a resume refused from inside the job's own callback nests in another.
    class Mark {
    public:
        explicit Mark(std::atomic<int>& depth) : depth(depth) { ++depth; }
        ~Mark() { --depth; }
        Mark(Mark const&) = delete;
        Mark& operator=(Mark const&) = delete;

    private:
        std::atomic<int>& depth;
    };

    std::atomic<int> depth{0};
};

} // namespace wn::c::detail
