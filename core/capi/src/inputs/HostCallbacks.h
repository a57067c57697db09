// What every adapter of a host's callback struct shares: the check of a callback before it is called,
// and the handles that pass between the library and a callback.
#pragma once

#include "corvane/wn.h"
#include "frame/Handles.h"
#include "values/ValueHandles.h"

#include <opencv2/core/mat.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace wn::c::detail {

// "The callback 'load' of the argument 'imageInput' must not be null."
class MissingCallbackException : public std::invalid_argument {
public:
    MissingCallbackException(char const* argument, char const* field)
        : std::invalid_argument(std::string("The callback '") + field + "' of the argument '" + argument +
                                "' must not be null.")
    {}
};

template <class F>
F requireCallback(F callback, char const* argument, char const* field)
{
    if (callback == nullptr)
        throw MissingCallbackException(argument, field);
    return callback;
}

// "The callback 'projection' of the argument 'cameraInput' answered a value that is not finite." A host's
// answer is checked as the library's own values are: one that is not a finite number fails the call
// instead of becoming its result.
class NonFiniteAnswerException : public std::invalid_argument {
public:
    NonFiniteAnswerException(char const* argument, char const* field)
        : std::invalid_argument(std::string("The callback '") + field + "' of the argument '" + argument +
                                "' answered a value that is not finite.")
    {}
};

inline bool isFiniteValue(float value)
{
    return std::isfinite(value);
}

inline bool isFiniteValue(wn_mat4x4 const& m)
{
    for (wn_vec4 const& column : m.cols) {
        if (!std::isfinite(column.x) || !std::isfinite(column.y) || !std::isfinite(column.z) ||
            !std::isfinite(column.w))
            return false;
    }
    return true;
}

template <class T>
T requireFiniteAnswer(T answer, char const* argument, char const* field)
{
    if (!isFiniteValue(answer))
        throw NonFiniteAnswerException(argument, field);
    return answer;
}

// A handle the library makes for a callback to fill or read, and takes back afterwards. One that the
// callback deleted is not freed again.
template <class H>
class LentHandle {
public:
    template <class... Args>
    explicit LentHandle(Args&&... args) : lent(newHandle<H>(std::forward<Args>(args)...))
    {}
    LentHandle(LentHandle const&) = delete;
    LentHandle& operator=(LentHandle const&) = delete;
    ~LentHandle()
    {
        if (lent != nullptr && HandleRegistry::instance().remove(lent, handleName<H>()))
            delete lent;
    }

    H* get() const { return lent; }
    // InvalidHandleException when the callback deleted it.
    std::unique_ptr<H> takeBack() { return takeHandle(std::exchange(lent, nullptr)); }

private:
    H* lent;
};

// The pixels of an image a callback handed over; the handle is freed. None for null; an answer that is
// not a live image fails (kind 1).
inline std::optional<cv::Mat_<cv::Vec3f>> takeHostImage(wn_img3f* image)
{
    if (image == nullptr)
        return std::nullopt;
    return cv::Mat_<cv::Vec3f>(std::move(takeHandle(image)->mat));
}

} // namespace wn::c::detail
