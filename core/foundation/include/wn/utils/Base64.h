// Base64 text of bytes: standard alphabet, "=" padding, lines of 72 characters each ended by "\n".
#pragma once

#include <string>

namespace wn::utils {

// False, leaving `out` unchanged, when there is no output (empty input).
bool encodeBase64(std::string const& in, std::string& out);

} // namespace wn::utils
