// The text of the exception a call throws, for tests that compare failure messages.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace testsupport {

// what() of the std::exception that `call` throws, or "(no exception)" when it returns.
template <class Call>
std::string failureText(Call&& call)
{
    try {
        std::forward<Call>(call)();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no exception)";
}

} // namespace testsupport
