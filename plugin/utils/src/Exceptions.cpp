// Shared failures of the plug-in.
#include "utils/Exceptions.h"

namespace utils {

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
