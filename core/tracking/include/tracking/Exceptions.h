// The failures of a tracking run that reach the user with their text.
#pragma once

#include <string>

#include "tracking/FrameRange.h"
#include "wn/Exceptions.h"

namespace tracking {

class ExecutionException : public wn::exceptions::BaseException {
public:
    using BaseException::BaseException;
};

// Too few features were left to solve frame `to` from frame `from`.
class NotEnoughFeaturesException : public ExecutionException {
public:
    NotEnoughFeaturesException(frame_t from, frame_t to);

    frame_t fromFrame() const { return from; }
    frame_t toFrame() const { return to; }

private:
    frame_t from;
    frame_t to;
};

} // namespace tracking
