// The text of an expected exception, so tables of failing inputs compare one value per case.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace face_testing {

// The message of the exception of type E that `call` throws; nothing when it returns. Exceptions of
// other types pass.
template <class E = std::exception, class F>
std::optional<std::string> thrownMessage(F&& call)
{
    try {
        call();
    } catch (E const& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace face_testing
