// The geometry export's dialogs and writers. Extensions are appended, never substituted, so the file
// the user named keeps its whole name.
#include "components/exports/ExportGeometry.h"

#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/GeoExport.h"
#include "framework/effect/PFEffect.h"
#include "framework/utils/ScriptDialogs.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

namespace components::exports {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch::Export::Geometry;
using Ids = params::ExportParameters::Geometry;

// The OBJ writer ignores the track animation. The core's status goes through the error check
// before it becomes a boolean.
bool writeObj(const corvane::wn::Geo& geometry, const path::Path& path,
              const std::optional<corvane::wn::TrackAnimation>&)
{
    return corvane::wn::toBoolean(
        corvane::wn::toCorvaneCException(wn_utils_writeGeoAsObj(geometry.toImplPointer(), path.text().c_str())));
}

::utils::AskWindow question(std::string_view title, std::string question, std::string ok)
{
    // The dialog has no third text and offers cancel as its second button.
    return {std::string(title), std::move(question), std::nullopt, std::move(ok), std::string(texts::cancel)};
}

bool answeredOk(const ::utils::AskWindow& window)
{
    // Any answer other than Ok, such as cancelling or closing the window, counts as a refusal.
    return ::utils::ask(window).kind == ::utils::AskResult::Kind::Ok;
}

} // namespace

const ExportGeometry& ExportGeometry::get()
{
    static const ExportGeometry* const instance = new ExportGeometry();
    return *instance;
}

// The order of writeFunctions is the order extensions() lists them in the dialogs.
ExportGeometry::ExportGeometry() : writeFunctions{{"obj", writeObj}, {"fbx", corvane::wn::writeGeoAsFbx}} {}

std::vector<std::string> ExportGeometry::extensions() const
{
    std::vector<std::string> out;
    for (const auto& [extension, writer] : writeFunctions) {
        out.push_back(extension);
    }
    return out;
}

std::function<void(framework::EcwTopic&)> ExportGeometry::layout(std::shared_ptr<TrackerProvider> provider) const
{
    // The provider's shared pointer is copied into each nested handler, so it lives as long as the
    // export button's callback does.
    return [this, provider = std::move(provider)](framework::EcwTopic& topic) {
        topic.setup([](framework::EcwTopicSetupProps& props) { props.name = texts::name; });
        framework::checkbox(topic, Ids::get().trackExport, [](framework::EcwCheckbox& track) {
            track.setup([](framework::EcwCheckboxSetupProps& props) {
                props.name = texts::exportTrack;
                props.defaultValue = false;
                props.timeVarying = false;
                // The track checkbox is hidden and defaults to off, but onExportClick still reads
                // it at every click.
                props.visibility = framework::EcwVisibility::INVISIBLE;
            });
        });
        framework::button(topic, Ids::get().exportGeometry, [this, provider](framework::EcwButton& button) {
            button.setup([this, provider](framework::EcwButtonSetupProps& props) {
                props.name = texts::model;
                props.label = texts::exportToFile;
                props.onChange = [this, provider](framework::effect::PFEffect& effect) {
                    onExportClick(effect, *provider);
                };
            });
        });
    };
}

// The extension is compared exactly as getExtension returns it, so it must equal a key character
// for character. A path with no extension has no writer.
const ExportGeometry::WriteFunction* ExportGeometry::getWriteFunction(const path::Path& path) const
{
    const std::optional<std::string> extension = path::getExtension(path);
    if (!extension) {
        return nullptr;
    }
    for (const auto& [key, writer] : writeFunctions) {
        if (key == *extension) {
            return &writer;
        }
    }
    return nullptr;
}

// A path with a supported extension is returned unchanged. Otherwise the user is asked to append
// trackExtension (when exporting a track) or "obj": with the track off, "model.txt" becomes
// "model.txt.obj". Declining yields nullopt.
std::optional<path::Path> ExportGeometry::checkAndFixPath(const path::Path& path, bool exportTrack) const
{
    if (getWriteFunction(path)) {
        return path;
    }
    const std::string extension = exportTrack ? trackExtension : "obj";
    if (!answeredOk(question(texts::cannotSave, texts::unsupportedExtDialogQuestion(extensions(), extension),
                             texts::unsupportedExtDialogOkText(extension)))) {
        return std::nullopt;
    }
    return path::toPath(path.text() + "." + extension);
}

void ExportGeometry::safeWriteFile(framework::effect::PFEffect& effect, const corvane::wn::Geo& geometry,
                                   TrackerProvider& provider, const path::Path& path, bool exportTrack) const
{
    // Declining to replace an existing file ends the export silently.
    if (path::FileSystem::exists(path) &&
        !answeredOk(question(texts::fileExists, std::string(texts::replaceQuestion), std::string(texts::replace)))) {
        return;
    }
    std::optional<corvane::wn::TrackAnimation> animation;
    if (exportTrack) {
        // The animation is built only when the track is exported; otherwise the writer gets
        // nullopt.
        animation = provider.useTracker(effect, getTrackAnimation);
    }
    const WriteFunction* writer = getWriteFunction(path);
    if (!writer) {
        // This is reached only when a path skips checkAndFixPath, since that returns only
        // supported or fixed paths.
        throw ::utils::IllegalStateException("invalid path extension!");
    }
    // A failed write is reported in a warning dialog, not thrown.
    if (!(*writer)(geometry, path, animation)) {
        ::utils::showWarningDialog(effect, texts::exportFailed, texts::windowTitle, texts::close);
    }
}

corvane::wn::TrackAnimation ExportGeometry::getTrackAnimation(corvane::wn::Tracker& tracker)
{
    corvane::wn::TrackAnimation animation;
    // One model matrix per keyframe, in the same order, so modelMats[i] belongs to keyframes[i].
    animation.keyframes = tracker.trackframes();
    for (const ::utils::Frame frame : animation.keyframes) {
        animation.modelMats.push_back(tracker.modelMat(frame));
    }
    return animation;
}

void ExportGeometry::onExportClick(framework::effect::PFEffect& effect, TrackerProvider& provider) const
{
    const std::shared_ptr<corvane::wn::GeoInput> input = provider.getGeoInput(effect);
    const std::optional<corvane::wn::Geo> geometry = input ? input->geo() : std::nullopt;
    // No input, no geometry or zero meshes all lead to the same "nothing to export" warning.
    if (!geometry || geometry->meshesCount() == 0) {
        ::utils::showWarningDialog(effect, texts::nothingToExport, texts::windowTitle, texts::close);
        return;
    }
    const std::optional<path::Path> chosen =
        ::utils::fileSelectDialog(effect, texts::filterName, extensions(), texts::saveGeometryTo, true);
    if (!chosen) {
        return;
    }
    const bool exportTrack = effect.paramArray().get(Ids::get().trackExport).toCheckbox()->value();
    const std::optional<path::Path> path = checkAndFixPath(*chosen, exportTrack);
    if (!path) {
        return;
    }
    // The track is written only if the final extension is trackExtension. Choosing ".obj" with the
    // track on shows a warning and exports the geometry alone.
    const bool withTrack = exportTrack && path::getExtension(*path) == trackExtension;
    if (exportTrack && !withTrack) {
        ::utils::showWarningDialog(effect, texts::cannotExportTrackWarning(), texts::trackNotExported, texts::ok);
    }
    safeWriteFile(effect, *geometry, provider, *path, withTrack);
}

} // namespace components::exports
