// The typed readers of what a project stores for an effect instance. The first byte picks the form:
// the instance's sequence data (its JSON text, decoded, then every reader of its two maps as the
// effect's commands run them: export links, the camera's entries, the surface-mask and pin tools'
// records, the overlay's record, the analysis entries), the camera source's stored form, or the
// analysis record's flat text. Each reader answers or refuses with the plug-in's own errors; decoded
// links write back to the same links, and the record stays writable after the readers ran.
#include "FuzzSupport.h"

#include "components/LinksManager.h"
#include "components/camera/CameraManager.h"
#include "components/camera/CameraSource.h"
#include "components/draw/DrawProperties.h"
#include "components/masks/SurfaceMaskProperties.h"
#include "components/studmark/StudmarkProperties.h"
#include "framework/EcwPluginData.h"
#include "solidwatch/components/analysis/AnalysisArbitraryParamHandler.h"
#include "solidwatch/components/analysis/AnalysisUIData.h"
#include "utils/DynamicJson.h"
#include "utils/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {

using utils::Dynamic;

// Runs one reader; its refusal of the record's content is an answer, not a finding.
template <class Read>
void reading(Read&& read)
{
    try {
        read();
    } catch (const utils::Exception&) {
    }
}

void checkLinks(const Dynamic::Map& extra)
{
    const components::SurfacePointsLinks::Links decoded = components::linksIn(extra).toMap();
    Dynamic::Map written;
    for (const auto& [layer, entry] : decoded) {
        const wn_vec3& weights = entry.surfacePoint.surfacePoint.barycentric;
        FUZZ_CHECK(std::isfinite(weights.x) && std::isfinite(weights.y) && std::isfinite(weights.z));
        written.put(components::SurfacePointsLinks::Companion::toDynamic(layer),
                    components::SurfacePointsLinks::Companion::toDynamic(entry));
    }
    const components::SurfacePointsLinks::Links again = components::SurfacePointsLinks(written).toMap();
    FUZZ_CHECK(again.size() == decoded.size());
    FUZZ_CHECK(std::equal(again.begin(), again.end(), decoded.begin(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second == y.second;
    }));
}

void checkCameraEntries(const framework::EcwPluginData& record)
{
    using components::camera::CameraManager;
    reading([&] { CameraManager::Properties(record.resetableExtra).flEstimationFrame(); });
    reading([&] {
        const std::optional<float> previous = CameraManager::Properties(record.resetableExtra).prevFocalLength();
        FUZZ_CHECK(!previous || std::isfinite(*previous));
    });
    reading([&] { CameraManager::ExportWarnings(record.extra).dontShowFlModeChange(); });
    reading([&] { CameraManager::ExportWarnings(record.extra).dontShowInternalDoesntMatchActive(); });
}

void checkToolRecords(const framework::EcwPluginData& record)
{
    using Fields = components::masks::SurfaceMaskProperties::Companion::fields;
    reading([&] {
        const auto mask = components::masks::surfaceMaskProperties(record.resetableExtra);
        mask.context();
        mask.paintMode();
        mask.dragAction();
        const std::optional<math::Vec2F> position = mask.mousePosition();
        FUZZ_CHECK(!position || (std::isfinite(position->x()) && std::isfinite(position->y())));
        for (const std::string_view field : {Fields::startRadiusBrush, Fields::startBrushPositionX,
                                             Fields::startBrushPositionY}) {
            FUZZ_CHECK(std::isfinite(mask.floatOr0(field)));
        }
    });
    reading([&] {
        const auto pins = components::studmark::studmarkProperties(record.resetableExtra);
        pins.context();
        const utils::ScreenCoords previous = pins.prevMouseCoords();
        FUZZ_CHECK(std::isfinite(previous.coords.x()) && std::isfinite(previous.coords.y()));
    });
    reading([&] { components::draw::DrawProperties(record.resetableExtra).drawGeoHash(); });
}

void checkAnalysisEntries(const framework::EcwPluginData& record)
{
    namespace analysis = solidwatch::components::analysis;
    reading([&] {
        const analysis::AnalysisProperties properties(record.extra, record.resetableExtra);
        properties.fresh();
        analysis::getAnalysisUIData(properties);
    });
}

void readSequenceData(std::string_view text)
{
    const framework::EcwPluginDataJson codec = framework::ecwPluginDataJson();
    std::optional<framework::EcwPluginData> record;
    try {
        record.emplace(codec.decodeFromString(text));
    } catch (const utils::JsonException&) {
        return;
    }
    reading([&] { checkLinks(record->extra); });
    checkCameraEntries(*record);
    checkToolRecords(*record);
    checkAnalysisEntries(*record);
    // What the readers made in the maps is saved with the project again.
    const std::string written = codec.encodeToString(*record);
    FUZZ_CHECK(codec.encodeToString(codec.decodeFromString(written)) == written);
}

void readCameraSource(std::string_view text)
{
    using solidwatch::actions::camera::cameraSourceJson;
    std::shared_ptr<solidwatch::actions::camera::CameraSource> source;
    try {
        source = cameraSourceJson().decodeFromString(text);
    } catch (const utils::Exception&) {
        return;
    }
    FUZZ_CHECK(source != nullptr);
    const auto again = cameraSourceJson().decodeFromString(cameraSourceJson().encodeToString(*source));
    FUZZ_CHECK(again->equals(*source) && again->hashCode() == source->hashCode());
}

void readAnalysisRecord(std::string_view text)
{
    solidwatch::components::analysis::AnalysisArbitraryParamHandler handler;
    std::optional<solidwatch::components::analysis::Analysis> analysis;
    try {
        analysis = handler.deserialize(text);
    } catch (const utils::Exception&) {
        return;
    }
    FUZZ_CHECK(handler.deserialize(handler.serialize(analysis)) == analysis);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string text = fuzz::textOf(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        readSequenceData(text);
        break;
    case 1:
        readCameraSource(text);
        break;
    default:
        readAnalysisRecord(text);
        break;
    }
    return 0;
}
