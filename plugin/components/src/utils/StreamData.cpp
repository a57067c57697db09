// Text and JSON forms of the keyframe runs to remove.
#include "components/utils/StreamData.h"

#include "utils/Exceptions.h"
#include "utils/RecordText.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace components::utils {

std::string StreamData::toString() const
{
    // The record names its fields, so the text shows the from, to and paramIndex values of a run.
    return ::utils::RecordText("StreamData").field("from", from).field("to", to).field("paramIndex", paramIndex).str();
}

void to_json(nlohmann::ordered_json& json, const StreamData& data)
{
    // ordered_json keeps the keys in the order from, to, paramIndex when the value is written out.
    json = nlohmann::ordered_json{{"from", data.from}, {"to", data.to}, {"paramIndex", data.paramIndex}};
}

void from_json(const nlohmann::ordered_json& json, StreamData& data)
{
    std::vector<std::string> missing;
    // Every missing key is collected before anything is thrown, so the exception names all of
    // them; a value that is not an object reports all three.
    for (const char* key : {"from", "to", "paramIndex"}) {
        if (!json.is_object() || !json.contains(key)) {
            missing.emplace_back(key);
        }
    }
    if (!missing.empty()) {
        throw ::utils::MissingFieldException(std::move(missing), StreamData::serialName);
    }
    // get<std::int32_t> throws the library's type error when a field holds something that is not a
    // number.
    data = StreamData{json.at("from").get<std::int32_t>(), json.at("to").get<std::int32_t>(),
                      json.at("paramIndex").get<std::int32_t>()};
}

} // namespace components::utils
