// Texts of the precondition failures.
#include "wn/Exceptions.h"

#include <stdexcept>

namespace wn::exceptions::detail {

namespace {
std::string where(char const* function, long line)
{
    const std::string named = std::string("in function \"") + function + "\"";
    return line > 0 ? named + " in line " + std::to_string(line) + ". " : named + ". ";
}
} // namespace

void throwInvalidArguments(char const* function, long line, char const* condition)
{
    // Example: condition "n > 0" ends the message with "(n > 0) is false".
    throw std::invalid_argument("Invalid arguments " + where(function, line) + "(" + condition + ") is false");
}

void throwContractBroken(char const* function, long line, std::string const& text)
{
    throw std::logic_error("Contract was broken " + where(function, line) + text);
}

} // namespace wn::exceptions::detail
