// Shared failures of the plug-in.
#include "utils/Exceptions.h"

#include <new>

namespace utils {

bool isOrdinaryFailure(const std::exception_ptr& failure) noexcept
{
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const NotImplementedError&) {
        return false;
    } catch (const std::exception&) {
        return true;
    } catch (...) {
        return false;
    }
}

MissingFieldException::MissingFieldException(const std::string& field, const std::string& serialName)
    : Exception("Field '" + field + "' is required for type with serial name '" + serialName + "', but it was missing")
{}

UnknownFieldException::UnknownFieldException(const std::string& field, const std::string& serialName)
    : Exception("Encountered an unknown key '" + field + "' for type with serial name '" + serialName + "'")
{}

void invalidEnum()
{
    throw IllegalStateException("Invalid enum.");
}

} // namespace utils
