// The core library's failures on the plug-in side. The core keeps one last error per thread (a kind
// and a text); the check after each core call turns it into the exception of its kind.
#pragma once

#include "utils/Exceptions.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace corvane::wn {

// Base of every exception that stands for a failure the core reported. Each kind derives directly
// from it, so a handler for one kind never catches another.
class CorvaneCException : public utils::Exception {
public:
    using utils::Exception::Exception;
};

class UknownExcpetion : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class AbsentGeoException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class MienForgeOrMienWatchException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class ModelLoadingException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class NotImplementedException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class PrecalcLoadingException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class PrecalcOpenFileException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class PrecalcMissingDataException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

class PrecalcComputationException : public CorvaneCException {
public:
    using CorvaneCException::CorvaneCException;
};

// Raised by a callback body whose user-data pointer is null; an ordinary failure, not a core error.
class ImplCantBeNull : public utils::Exception {
public:
    ImplCantBeNull() : utils::Exception("Implementation pointer can't be null.") {}
};

// The exception for a core error kind and its text: null for kind 0 (no error); the kind's class with
// its prefix followed directly by the text; the fatal not-implemented error for kind 4 (the text is
// dropped); an illegal-state error without text for a number that is no kind of the core's.
std::exception_ptr coreErrorOf(std::int32_t kind, std::string_view text);

// Reads the calling thread's last core error, which clears it, and raises it. The text is read only
// when there is an error.
void checkLastCoreError();

// For a core call whose failure must not stay pending: reads the calling thread's last core error,
// which clears it, and logs "<call> failed." at Error with the error's exception attached; nothing when
// there is none. A later, unrelated check on this thread then no longer raises it.
void logPendingCoreError(std::string_view call);

// The check that follows every core call of the binding: hands the call's result back untouched
// (a null pointer included) or raises the error the core recorded on this thread.
template <class T>
T toCorvaneCException(T result)
{
    checkLastCoreError();
    return result;
}

// The check after a core call without a result.
inline void toCorvaneCException()
{
    checkLastCoreError();
}

} // namespace corvane::wn
