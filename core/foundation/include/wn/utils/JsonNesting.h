// How deeply a JSON text nests, found without parsing it: recursive parsers (Boost.PropertyTree's
// among them) use one stack frame per level, so outside text is measured before it is parsed.
#pragma once

#include <cstddef>
#include <string_view>

namespace wn::utils {

// The deepest nesting of arrays and objects in the text (0 for a bare value), counting brackets
// outside strings only. Stops counting once `limit` is exceeded and answers limit + 1. The text
// need not be valid JSON: unbalanced brackets are counted as they come.
std::size_t jsonNestingDepth(std::string_view json, std::size_t limit);

} // namespace wn::utils
