// The plug-in's JSON document type, for headers that only name it (the full codec is DynamicJson.h).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace utils {

// JSON documents whose objects keep their key order and whose floats are 32-bit, so that a float
// is written with its own shortest digits.
using DynamicJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

} // namespace utils
