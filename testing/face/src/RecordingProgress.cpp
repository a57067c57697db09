// The recording progress callback.
#include "face_testing/RecordingProgress.h"

namespace face_testing {

// Records every reported value under the lock and returns abortAnswer, letting a test make the
// caller abort.
bool RecordingProgress::setProgressAndCheckAbort(double progress) const
{
    std::lock_guard lock(mutex);
    reported.push_back(progress);
    return abortAnswer;
}

// Returns a copy taken under the lock.
std::vector<double> RecordingProgress::values() const
{
    std::lock_guard lock(mutex);
    return reported;
}

} // namespace face_testing
