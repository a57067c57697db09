// The plug-in's failure kinds: one general exception type and the plain kinds derived from it, the
// fatal not-implemented error outside that family, and the test that tells the two apart.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace utils {

// Base of every failure the plug-in raises itself.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A state the code relies on does not hold ("Resource has been already released.", "Invalid enum.").
class IllegalStateException : public Exception {
public:
    using Exception::Exception;
};

// An argument outside the domain of the function that received it.
class IllegalArgumentException : public Exception {
public:
    using Exception::Exception;
};

// A value that must be present is missing (a null host pointer, an empty function slot); the type
// says it all, so the message is empty unless the thrower adds one.
class NullReferenceException : public Exception {
public:
    explicit NullReferenceException(const std::string& message = {}) : Exception(message) {}
};

// Integer arithmetic without a result (division by zero).
class ArithmeticException : public Exception {
public:
    using Exception::Exception;
};

// An index outside the bounds of the sequence it addresses.
class IndexOutOfBoundsException : public Exception {
public:
    using Exception::Exception;
};

// A text that should have been a decimal number; no message.
class NumberFormatException : public IllegalArgumentException {
public:
    NumberFormatException() : IllegalArgumentException("") {}
};

// A fatal error, deliberately outside the Exception family: an operation with no implementation was
// reached. Guards that absorb ordinary failures let it pass.
class NotImplementedError : public std::logic_error {
public:
    NotImplementedError() : std::logic_error("An operation is not implemented.") {}
};

// True for a failure that a guard may absorb. Running out of memory, the not-implemented error and
// anything that is not a standard exception are fatal and must pass through.
bool isOrdinaryFailure(const std::exception_ptr& failure) noexcept;

// A stored form lacks fields its type requires: "Field 'id' is required for type with serial name
// 'io.corvane.ae.aegp.Item.ID', but it was missing"; with several, "Fields [effectId, event] are
// required for type with serial name '...', but they were missing".
class MissingFieldException : public Exception {
public:
    MissingFieldException(const std::string& field, const std::string& serialName);
    // `fields` in the type's declaration order; at least one.
    MissingFieldException(std::vector<std::string> fields, const std::string& serialName);

    const std::vector<std::string>& missingFields() const { return fields_; }

private:
    std::vector<std::string> fields_;
};

// A stored form holds a field its type does not have: "Encountered an unknown key 'x' for type with
// serial name 'io.corvane.params.ParamId'".
class UnknownFieldException : public Exception {
public:
    UnknownFieldException(const std::string& field, const std::string& serialName);
};

// Fails with "Invalid enum.": a value from the core library matched none of the plug-in's members.
[[noreturn]] void invalidEnum();

} // namespace utils
