// A progress callback for tests: keeps every value it is given, from any thread, and answers as told.
#pragma once

#include "wn/utils/ProgressCallback.h"

#include <mutex>
#include <vector>

namespace face_testing {

class RecordingProgress : public wn::utils::ProgressCallback {
public:
    explicit RecordingProgress(bool abortAnswer = false) : abortAnswer(abortAnswer) {}

    bool setProgressAndCheckAbort(double progress) const override;
    // The values in the order they came.
    std::vector<double> values() const;

private:
    bool abortAnswer;
    mutable std::mutex mutex;
    mutable std::vector<double> reported;
};

} // namespace face_testing
