// The update row: polling the core's checker, the stored answer and the row's visibility.
#include "solidwatch/components/updater/Updater.h"

#include "framework/AegpGlobals.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

namespace solidwatch::components::updater {
namespace {

using corvane::wn::UpdatesChecker;
using ::utils::Dynamic;

namespace texts = uiStrings::UIStrings::SolidWatch::Updater;

// Built once on first call and returned by reference, so every lookup of the instance's updater
// entry uses the same key object.
const Dynamic::Primitive& updaterKey()
{
    static const Dynamic::Primitive k = Dynamic::Primitive::key("Updater");
    return k;
}
// The key under which the serialised answer sits inside the instance's updater map.
const Dynamic::Primitive& responseKey()
{
    static const Dynamic::Primitive k = Dynamic::Primitive::key("response");
    return k;
}

// The value under `name`; a missing key is a null reference.
Dynamic required(const Dynamic::Map& map, std::string_view name)
{
    std::optional<Dynamic> value = map.get(Dynamic::Primitive::key(name));
    if (!value) {
        throw ::utils::NullReferenceException();
    }
    return *std::move(value);
}

// Reads a string entry. A missing key throws NullReferenceException before any conversion is
// tried.
std::string text(const Dynamic::Map& map, std::string_view name)
{
    return required(map, name).toPrimitive().string();
}

std::int32_t integer(const Dynamic::Map& map, std::string_view name)
{
    return required(map, name).toPrimitive().intValue();
}

// Serialises an answer as a flat map of strings, plus a nested map for the version's three
// numbers. fromAnswerMap below reads back exactly these keys.
Dynamic::Map toAnswerMap(const UpdatesChecker::Response& answer)
{
    Dynamic::Map version;
    version.put(Dynamic::Primitive::key("major"), Dynamic::Primitive::ofInt(answer.version.major));
    version.put(Dynamic::Primitive::key("minor"), Dynamic::Primitive::ofInt(answer.version.minor));
    version.put(Dynamic::Primitive::key("patch"), Dynamic::Primitive::ofInt(answer.version.patch));
    Dynamic::Map map;
    map.put(Dynamic::Primitive::key("pluginName"), Dynamic::Primitive::ofString(answer.pluginName));
    map.put(Dynamic::Primitive::key("version"), version);
    map.put(Dynamic::Primitive::key("descriptionUrl"), Dynamic::Primitive::ofString(answer.descriptionUrl));
    map.put(Dynamic::Primitive::key("downloadUrl"), Dynamic::Primitive::ofString(answer.downloadUrl));
    map.put(Dynamic::Primitive::key("message"), Dynamic::Primitive::ofString(answer.message));
    return map;
}

// Rebuilds an answer from the stored map. If any of the five top-level keys or the three version
// keys is missing, it throws NullReferenceException, so it never returns a half-filled answer.
UpdatesChecker::Response fromAnswerMap(const Dynamic::Map& map)
{
    UpdatesChecker::Response answer;
    answer.pluginName = text(map, "pluginName");
    const Dynamic::Map version = required(map, "version").toMap();
    answer.version =
        corvane::wn::Version{integer(version, "major"), integer(version, "minor"), integer(version, "patch")};
    answer.descriptionUrl = text(map, "descriptionUrl");
    answer.downloadUrl = text(map, "downloadUrl");
    answer.message = text(map, "message");
    return answer;
}

} // namespace

// An instance with no stored answer yields an empty optional rather than an error.
std::optional<UpdatesChecker::Response> Updater::Properties::response() const
{
    const std::optional<Dynamic> stored = map_.get(responseKey());
    if (!stored) {
        return std::nullopt;
    }
    return fromAnswerMap(stored->toMap());
}

// The setter paired with the getter above. A present answer is stored as its map, and an absent
// one is put under the same key as an empty optional.
void Updater::Properties::response(const std::optional<UpdatesChecker::Response>& answer) const
{
    map_.put(responseKey(), answer ? std::optional<Dynamic>(toAnswerMap(*answer)) : std::nullopt);
}

// A function-local static: the single updater is built on the first call, and C++ runs that
// construction once even with concurrent callers.
Updater& Updater::get()
{
    static Updater instance;
    return instance;
}

// Builds a fresh checker on each call, reporting the host's After Effects version as major, minor
// and patch.
UpdatesChecker Updater::getUpdater() const
{
    const framework::AEVersion host = framework::aeVersion();
    return UpdatesChecker(UpdatesChecker::Platform::AfterEffects,
                          corvane::wn::Version{host.major, host.minor, host.patch});
}

// A fresh answer replaces the stored one. When the checker gives nothing, the answer stored by an
// earlier call is returned, so one empty check keeps an update that was already found.
std::optional<UpdatesChecker::Response> Updater::checkForUpdates(framework::effect::PFEffect& effect) const
{
    const Properties stored = properties(effect);
    if (std::optional<UpdatesChecker::Response> answer = getUpdater().checkForUpdates(pluginName)) {
        stored.response(answer);
    }
    return stored.response();
}

// The updater's map lives in the effect's resetable extra under the Updater key. An instance that
// has none yet gets an empty map put there first, so its Properties start with no answer.
Updater::Properties Updater::properties(framework::effect::PFEffect& effect) const
{
    const Dynamic::Map resetable = effect.resetableExtra();
    std::optional<Dynamic> value = resetable.get(updaterKey());
    if (!value) {
        value = Dynamic::Map();
        resetable.put(updaterKey(), value);
    }
    return Properties(value->toMap());
}

void Updater::layout(framework::EcwButton& button) const
{
    button.setup([this](framework::EcwButtonSetupProps& props) {
        props.name = texts::name;
        props.label = texts::label;
        props.onChange = [this](framework::effect::PFEffect& effect) { showInfo(effect); };
    });
    button.ui([this](framework::EcwButtonUIProps& ui, framework::effect::PFEffect& effect) {
        // The row is hidden only when there is neither a fresh nor a stored answer. Building the
        // row's UI therefore also runs a check and may store a new answer.
        ui.hidden = !checkForUpdates(effect).has_value();
    });
}

// Like checkForUpdates, but with no fresh and no stored answer it throws NullReferenceException
// instead of returning empty.
UpdatesChecker::Response Updater::storedAnswer(framework::effect::PFEffect& effect) const
{
    std::optional<UpdatesChecker::Response> answer = checkForUpdates(effect);
    if (!answer) {
        throw ::utils::NullReferenceException();
    }
    return *std::move(answer);
}

// Applies the same rule as the button's UI callback, but directly to the updater parameter's
// stream.
void Updater::hideRowWithoutAnswer(framework::effect::PFEffect& effect) const
{
    const bool hidden = !checkForUpdates(effect).has_value();
    effect.paramArray().get(params::SolidWatchParams::get().updater).toStream()->setHidden(hidden);
}

} // namespace solidwatch::components::updater
