// The camera's entries in an effect's extra data: one primitive per key, or the key without a value.
#include "components/camera/CameraManager.h"

#include "log/Logger.h"

namespace components::camera {
namespace {

const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.components.camera.CameraManager");
    return instance;
}

constexpr const char* flEstimationFrameKey = "fl estimation frame";
constexpr const char* prevFocalLengthKey = "prev focal length";
constexpr const char* dontShowFlModeChangeKey = "don't show fl mode change";
constexpr const char* dontShowInternalDoesntMatchActiveKey = "don't show internal doesn't match active";

// The fields of the primitive under the key; none for an absent key or a key without a value. A value
// of another kind (a damaged project) reads as none too: a saved answer is not worth failing for.
std::optional<utils::PrimitiveFields> read(const utils::Dynamic::Map& map, const char* key)
{
    const std::optional<utils::Dynamic> value = map.get(utils::Dynamic::Primitive::key(key));
    if (!value) {
        return std::nullopt;
    }
    if (value->kind() != utils::Dynamic::Kind::Primitive) {
        logger().warn([&] { return "The entry '" + std::string(key) + "' holds no primitive; it reads as unset."; });
        return std::nullopt;
    }
    return value->toPrimitive().fields();
}

void write(const utils::Dynamic::Map& map, const char* key, std::optional<utils::Dynamic> value)
{
    map.put(utils::Dynamic::Primitive::key(key), std::move(value));
}

} // namespace

std::optional<utils::Frame> CameraManager::Properties::flEstimationFrame() const
{
    const auto fields = read(map_, flEstimationFrameKey);
    return fields ? std::optional<utils::Frame>(utils::Frame{fields->intValue}) : std::nullopt;
}

void CameraManager::Properties::flEstimationFrame(std::optional<utils::Frame> frame) const
{
    write(map_, flEstimationFrameKey,
          frame ? std::optional<utils::Dynamic>(utils::Dynamic::Primitive::ofInt(frame->frame)) : std::nullopt);
}

std::optional<float> CameraManager::Properties::prevFocalLength() const
{
    const auto fields = read(map_, prevFocalLengthKey);
    return fields ? std::optional<float>(fields->floatValue) : std::nullopt;
}

void CameraManager::Properties::prevFocalLength(float millimetres) const
{
    write(map_, prevFocalLengthKey, utils::Dynamic::Primitive::ofFloat(millimetres));
}

std::optional<bool> CameraManager::ExportWarnings::dontShowFlModeChange() const
{
    const auto fields = read(map_, dontShowFlModeChangeKey);
    return fields ? std::optional<bool>(fields->boolValue) : std::nullopt;
}

void CameraManager::ExportWarnings::dontShowFlModeChange(bool value) const
{
    write(map_, dontShowFlModeChangeKey, utils::Dynamic::Primitive::ofBool(value));
}

std::optional<bool> CameraManager::ExportWarnings::dontShowInternalDoesntMatchActive() const
{
    const auto fields = read(map_, dontShowInternalDoesntMatchActiveKey);
    return fields ? std::optional<bool>(fields->boolValue) : std::nullopt;
}

void CameraManager::ExportWarnings::dontShowInternalDoesntMatchActive(bool value) const
{
    write(map_, dontShowInternalDoesntMatchActiveKey, utils::Dynamic::Primitive::ofBool(value));
}

} // namespace components::camera
