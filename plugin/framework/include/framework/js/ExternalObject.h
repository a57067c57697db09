// The reusable part of the script engine's external-object protocol: the library's file name, the
// initialisation answer listing the exported functions, and freeing the strings the engine hands back.
#pragma once

#include "log/Logger.h"
#include "utils/Exceptions.h"

#include <string>
#include <string_view>
#include <vector>

namespace js {

// A script-callable function was called with too few or wrongly typed arguments.
class InvalidArgumentList : public utils::Exception {
public:
    InvalidArgumentList() : Exception("") {}
};

// The logger of script-callable functions ("io.corvane.js.utils").
const logging::Logger& logger();

// "<name>.bundle".
std::string externalObjLib(std::string_view libraryName);

// The names joined by "," as a NUL-terminated UTF-8 C string from the C heap, exactly its bytes plus
// one; the engine owns it and gives it back through esFreeMem. Null only when memory runs out.
char* esInitialize(const std::vector<std::string>& functionNames);

// Frees a string made by esInitialize (null is ignored).
void esFreeMem(void* text);

} // namespace js
