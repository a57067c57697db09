// Describes an exception by its demangled type, its message and its nested causes.
#include "log/ExceptionText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace logging {
namespace {

// Returns the readable name when demangling succeeds and the raw name otherwise; `name` is
// expected to come from std::type_info::name().
std::string demangled(const char* name)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the unique_ptr frees it with std::free.
    // On failure it sets a nonzero status and may return null, and both cases fall back to the raw
    // name.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

void describe(const std::exception_ptr& exception, std::string& text)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        text += demangled(typeid(e).name());
        text += ": ";
        text += e.what();
        try {
            // Throws the stored cause only when `e` also derives from std::nested_exception. The
            // catch recurses, so each level of nesting appends one "Caused by" line, innermost
            // last.
            std::rethrow_if_nested(e);
        } catch (...) {
            text += "\nCaused by: ";
            describe(std::current_exception(), text);
        }
    } catch (...) {
        // An object not derived from std::exception (a thrown int, for example) has no message, so
        // only its type name is written.
        const std::type_info* type = abi::__cxa_current_exception_type();
        text += type ? demangled(type->name()) : std::string("unknown exception");
    }
}

} // namespace

std::string typeName(const std::type_info& type)
{
    return demangled(type.name());
}

std::string exceptionText(const std::exception_ptr& exception)
{
    std::string text;
    if (exception) {
        describe(exception, text);
    }
    return text;
}

} // namespace logging
