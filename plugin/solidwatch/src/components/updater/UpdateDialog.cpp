// The update dialog: its script, showing it, and the actions of its buttons.
#include "solidwatch/components/updater/UpdateDialog.h"
#include "solidwatch/components/updater/Updater.h"

#include "ae/aegp/Script.h"
#include "corvane/wn/Errors.h"
#include "framework/AegpGlobals.h"
#include "framework/js/ExternalObject.h"
#include "framework/utils/MacUtils.h"
#include "framework/utils/ScriptDialogs.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"
#include "utils/HtmlGrammar.h"

#include <memory>

namespace solidwatch::components::updater {
namespace {

using corvane::wn::UpdatesChecker;

namespace texts = uiStrings::UIStrings::SolidWatch::Updater::Modal;

// The fixed text with its margin; the marks are filled before the margin goes.
constexpr std::string_view dialogTemplate = R"(
    |function loadSolidWatchUpdaterObject(libPath) {
    |    if (typeof corvaneSolidWatchUpdaterLibraryObject === "undefined") {
    |        corvaneSolidWatchUpdaterLibraryObject = new ExternalObject("lib:" + libPath);
    |    }
    |    return corvaneSolidWatchUpdaterLibraryObject;
    |}
    |
    |function showUpdater(uiStrings, effectPtr) {
    |    var updater = loadSolidWatchUpdaterObject({libraryPath});    
    |    
    |    var w = new Window('dialog', uiStrings.title);
    |    w.orientation = 'column';
    |
    |    var g = w.add('group');
    |    var message = g.add('statictext', undefined, uiStrings.text, { multiline: true });
    |    message.characters = 35;
    |    
    |    var g = w.add('group');
    |    var standardWidthButton = { width: -1, height: 22 };
    |    var downloadButton = g.add('button', undefined, uiStrings.download);
    |    downloadButton.preferredSize = standardWidthButton;
    |    downloadButton.onClick = function () {
    |        updater.download(effectPtr);
    |    };
    |    
    |    var pauseButton = g.add('button', undefined, uiStrings.pause);
    |    pauseButton.preferredSize = standardWidthButton;
    |    pauseButton.onClick = function () {
    |        updater.pause(effectPtr);
    |        w.close();
    |    };
    |    
    |    var skipButton = g.add('button', undefined, uiStrings.skip);
    |    skipButton.preferredSize = standardWidthButton;
    |    skipButton.onClick = function () {
    |        updater.skip(effectPtr);
    |        w.close();
    |    };
    |    
    |    var closeButton = g.add('button', undefined, uiStrings.close);
    |    closeButton.preferredSize = standardWidthButton;
    |    closeButton.onClick = function () {
    |        w.close();
    |     };
    |    
    |    w.show();
    |}
    |
    |var uiStrings = {
    |    title: {title},
    |    text: {text},
    |    download: {download},
    |    pause: {pause},
    |    skip: {skip},
    |    close: {close}
    |};
    |
    |var effectPtr = {effectHandle};
    |
    |showUpdater(uiStrings, effectPtr);
    )";

// A handle to the command's effect view, released when the command's lifetime ends. The table does not
// own the view: the view outlives the lifetime's use inside the command.
utils::ObjectHandle effectHandle(framework::effect::PFEffect& effect)
{
    // The lifetime pairs the creation with a release function, and the handle number is returned
    // to the caller.
    return effect.lifetime()
        .allocate(
            [&effect] {
                // The aliasing constructor, given an empty shared_ptr<void>, yields a pointer with
                // no owner. Dropping the last copy therefore never deletes the effect.
                return utils::createObjectHandle(
                    std::shared_ptr<framework::effect::PFEffect>(std::shared_ptr<void>(), &effect));
            },
            [](utils::ObjectHandle handle) { utils::releaseObjectHandle(handle); })
        .resource();
}

// Records the user's choice for the stored answer's version in the core, then forgets the answer;
// a failing core call leaves the answer stored.
void recordChoice(const Updater& updater, framework::effect::PFEffect& effect, const UpdatesChecker::Response& answer,
                  void (*choice)(wn_UpdatesChecker*, const char*, wn_Version) noexcept)
{
    // The core is told the plugin's name and the stored answer's version.
    choice(updater.getUpdater().handle(), updater.pluginName.c_str(), corvane::wn::toWn(answer.version));
    // Any error the core recorded is raised here, before the answer is cleared.
    corvane::wn::toCorvaneCException();
    updater.properties(effect).response(std::nullopt);
}

} // namespace

path::Path updaterLibraryPath()
{
    // The module's folder is used. A module path with no parent raises NullReferenceException.
    const std::optional<path::Path> folder = utils::getModulePath().parent();
    if (!folder) {
        throw utils::NullReferenceException();
    }
    // The dialog script loads this file through an ExternalObject built from the "lib:" prefix and
    // this path.
    return *folder / js::externalObjLib("SolidWatchUpdater");
}

std::string updateDialogScript(std::string_view libraryPath, std::string_view releaseNotes,
                               utils::ObjectHandle effectHandle)
{
    // The release notes are parsed as HTML and pretty-printed at indent 0, producing the plain
    // text the dialog shows in a multiline statictext.
    const std::string text = utils::prettyPrintImpl(utils::HtmlGrammar::parse(releaseNotes), 0);
    // Each string is passed through makeJSLiteral so it can be inserted into the script as a
    // literal. The effect handle goes in as a bare number, which the buttons pass back to the
    // library's download, pause and skip.
    return utils::detail::trimMargin(
        utils::detail::fillTemplate(dialogTemplate,
                                    {
                                        {"libraryPath", utils::makeJSLiteral(libraryPath)},
                                        {"title", utils::makeJSLiteral(texts::title)},
                                        {"text", utils::makeJSLiteral(text)},
                                        {"download", utils::makeJSLiteral(texts::download)},
                                        {"pause", utils::makeJSLiteral(texts::pause)},
                                        {"skip", utils::makeJSLiteral(texts::skip)},
                                        {"close", utils::makeJSLiteral(texts::close)},
                                        {"effectHandle", std::to_string(effectHandle)},
                                    }));
}

void Updater::showInfo(framework::effect::PFEffect& effect) const
{
    // The stored answer is read once. Its message becomes the dialog's text.
    const UpdatesChecker::Response answer = storedAnswer(effect);
    // The handle stays valid until the command's lifetime ends, so the buttons' calls during the
    // modal dialog can resolve it.
    const std::string script = updateDialogScript(updaterLibraryPath().text(), answer.message, effectHandle(effect));
    // Modal: the buttons' calls have run when this returns.
    ae::aegp::executeScript(effect.suites(), framework::aegpPluginIdAtomic.load(), script);
    // This runs whichever button closed the dialog, including Close.
    hideRowWithoutAnswer(effect);
}

void Updater::download(framework::effect::PFEffect& effect) const
{
    // The download button does not close the dialog and leaves the stored answer in place.
    utils::Browser::open(storedAnswer(effect).downloadUrl);
}

void Updater::pause(framework::effect::PFEffect& effect) const
{
    // Pause and skip differ only in which core function records the choice.
    recordChoice(*this, effect, storedAnswer(effect), &wn_UpdatesChecker_pauseUpdate);
}

void Updater::skip(framework::effect::PFEffect& effect) const
{
    recordChoice(*this, effect, storedAnswer(effect), &wn_UpdatesChecker_skipUpdate);
}

} // namespace solidwatch::components::updater
