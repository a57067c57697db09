// Shared failures of the plug-in.
#include "utils/Exceptions.h"

#include <new>
#include <utility>

namespace utils {

// Rethrows the stored failure to sort it by type. Null, out-of-memory, NotImplementedError and
// anything not derived from std::exception count as not ordinary, and every other std::exception
// does. The first matching clause wins, so the two excluded kinds must be caught before
// std::exception.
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

namespace {

// One field gives a singular sentence. Otherwise the names are joined with ", ", so {a, b} reads
// "Fields [a, b] are required ..." and an empty list gives "Fields []".
std::string missingFieldsMessage(const std::vector<std::string>& fields, const std::string& serialName)
{
    if (fields.size() == 1) {
        return "Field '" + fields.front() + "' is required for type with serial name '" + serialName +
            "', but it was missing";
    }
    std::string names;
    for (const std::string& field : fields) {
        names += names.empty() ? "" : ", ";
        names += field;
    }
    return "Fields [" + names + "] are required for type with serial name '" + serialName + "', but they were missing";
}

} // namespace

MissingFieldException::MissingFieldException(const std::string& field, const std::string& serialName)
    : MissingFieldException(std::vector<std::string>{field}, serialName)
{}

// The base is built before fields_, so the message reads the list before the list is moved into
// the member.
MissingFieldException::MissingFieldException(std::vector<std::string> fields, const std::string& serialName)
    : Exception(missingFieldsMessage(fields, serialName)), fields_(std::move(fields))
{}

UnknownFieldException::UnknownFieldException(const std::string& field, const std::string& serialName)
    : Exception("Encountered an unknown key '" + field + "' for type with serial name '" + serialName + "'")
{}

void invalidEnum()
{
    throw IllegalStateException("Invalid enum.");
}

} // namespace utils
