// The stored JSON form of dynamic values (it lives in the per-instance data of saved projects).
//
// Tagged form, wherever the declared type is any Dynamic: an object whose first key "type" names the
// variant ("io.corvane.utils.Dynamic.Map" ...), followed by the variant's fields. Untagged form,
// where the variant itself is declared: the same object without "type". Collections write
// "content" only when not empty; a map's content is one flat array of key, value, key, value ...;
// a primitive writes "string", "int", "long", "float", "bool" only where they differ from their
// defaults. Compact text; floats with the fewest digits that read back as the same float (2.0).
//
// Reading is strict: a missing or unknown tag, content that is not an even flat array, null
// anywhere but as a map value, an "int" or "long" out of range and a non-finite float all fail the
// whole read. Undeclared keys are skipped at any depth.
#pragma once

#include "utils/Dynamic.h"
#include "utils/DynamicJsonFwd.h"
#include "utils/Exceptions.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace utils {

// A value that cannot be written, or a text that cannot be read.
class JsonException : public IllegalArgumentException {
public:
    using IllegalArgumentException::IllegalArgumentException;
};

// Objects nested deeper than this are refused when reading.
inline constexpr int maxDynamicJsonDepth = 256;

// Tagged form (the family codec).
DynamicJson encodeTagged(const Dynamic& value);
Dynamic decodeTagged(const DynamicJson& json);

// Untagged form (a variant's own codec); decoding needs the declared variant.
DynamicJson encodeUntagged(const Dynamic& value);
Dynamic decodeUntagged(Dynamic::Kind kind, const DynamicJson& json);
Dynamic::Map decodeMap(const DynamicJson& json);

// Compact text of a document; fails on non-finite floats without producing text.
std::string toJsonText(const DynamicJson& json);
// Strict JSON (no comments, no trailing commas).
DynamicJson parseJsonText(std::string_view text);

} // namespace utils
