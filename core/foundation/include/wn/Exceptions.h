// The core library's exception family and its precondition checks.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace wn::exceptions {

class BaseException : public std::exception {
public:
    explicit BaseException(std::string message) : message(std::move(message)) {}
    char const* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

// An operation needs the input geometry and none is given, or a geometry file cannot be loaded.
class AbsentGeoException : public BaseException {
    using BaseException::BaseException;
};

// A message of the tracking pipeline that must reach the user.
class DetectionException : public BaseException {
    using BaseException::BaseException;
};

// The face tracker's input geometry is not a usable face geometry.
class MienWatchGeoInputException : public BaseException {
    using BaseException::BaseException;
};

// The face model's expression data could not be loaded.
class FacsLoadingException : public BaseException {
    using BaseException::BaseException;
};

// A face-model file could not be read.
class ModelLoadingException : public BaseException {
    using BaseException::BaseException;
};

// The object does not support the operation.
class NotImplementedException : public BaseException {
    using BaseException::BaseException;
};

// Stored tracker state could not be read or written; keeps the class version being processed.
class SerializationException : public BaseException {
public:
    SerializationException(unsigned version, std::string message)
        : BaseException(std::move(message)), classVersion(version)
    {}
    std::uint32_t version() const { return classVersion; }

private:
    std::uint32_t classVersion;
};

namespace detail {
// "Invalid arguments in function "name" in line N. (condition) is false" as std::invalid_argument. A
// line of 0 or less stands for none: the text then names the function alone ("... "name". (condition)").
[[noreturn]] void throwInvalidArguments(char const* function, long line, char const* condition);
// "Contract was broken in function "name" in line N. text" as std::logic_error.
[[noreturn]] void throwContractBroken(char const* function, long line, std::string const& text);
} // namespace detail

} // namespace wn::exceptions

// Throws std::invalid_argument naming the caller and the failed condition.
#define WN_CHECK_ARGUMENT(condition)                                                                                   \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::wn::exceptions::detail::throwInvalidArguments(__func__, __LINE__, #condition);                           \
        }                                                                                                              \
    } while (false)

// Throws std::logic_error with `text` when a call is made in the wrong mode.
#define WN_CHECK_CONTRACT(condition, text)                                                                             \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::wn::exceptions::detail::throwContractBroken(__func__, __LINE__, (text));                                 \
        }                                                                                                              \
    } while (false)
