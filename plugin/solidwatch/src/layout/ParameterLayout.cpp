// The effect's parameters. The ids and their order are the project file format: a saved project finds
// every parameter again by the hash of its id text.
#include "solidwatch/SolidWatchPlugin.h"

#include "solidwatch/components/Smoothing.h"
#include "solidwatch/components/analysis/AnalysisManager.h"
#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/components/tools/Feedback.h"
#include "solidwatch/components/tools/ResetDetector.h"
#include "solidwatch/components/updater/Updater.h"
#include "solidwatch/state/SolidWatchManager.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "components/AppearanceManager.h"
#include "components/KeyframeManager.h"
#include "components/MasksManager.h"
#include "components/ResultsManager.h"
#include "components/camera/CameraManager.h"
#include "components/exports/Exports.h"
#include "components/masks/SurfaceMaskManager.h"
#include "params/EffectParameters.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

namespace solidwatch {
namespace {

namespace texts = uiStrings::UIStrings::SolidWatch;
using Ids = params::SolidWatchParams;

} // namespace

// Fills the masks topic. It starts collapsed and holds the surface-mask topic, then the masks
// topic. The provider is captured by reference and is used while the surface-mask layout runs.
void masksLayout(framework::EcwTopic& topic, const std::shared_ptr<::components::TrackerProvider>& provider)
{
    topic.setup([](framework::EcwTopicSetupProps& props) {
        props.name = texts::masks;
        props.startCollapsed = true;
    });
    framework::topic(topic, params::SurfaceMaskParameters::get().root, [&provider](framework::EcwTopic& surfaceMask) {
        ::components::masks::SurfaceMaskManager::get().layout(surfaceMask, provider);
    });
    framework::topic(topic, Ids::Masks::get().root,
                     [](framework::EcwTopic& masks) { ::components::MasksManager::get().layout(masks); });
}

// The calls run top to bottom, so controls are declared in exactly this order. Because that order
// is part of what a saved project depends on, a call should not be moved between the others.
void SolidWatchPlugin::ecwLayout(framework::EcwContainer& root)
{
    // This is a reference to the single provider that get() keeps in a function-local static.
    // Because it lives for the whole process, the lambdas below can safely capture it by
    // reference.
    const std::shared_ptr<state::SolidWatchProvider>& provider = state::SolidWatchProvider::get();
    framework::slider(root, Ids::get().resetDetector, &components::ResetDetector::layout);
    // Declares the hidden "State" parameter, which is not time-varying and holds the tracker's
    // whole serialized state.
    state::SolidWatchManager::layout(root);
    ::components::KeyframeManager::get().layout(root);
    framework::button(root, Ids::get().updater,
                      [](framework::EcwButton& button) { components::updater::Updater::get().layout(button); });
    // This is the same declaration that the analysis test fixture uses on its own. Those tests
    // therefore exercise exactly these controls.
    components::analysis::AnalysisManager::declareControls(root);
    components::geo::GeoManager::get().layout(root);
    ::components::camera::CameraManager::get().layout(root, provider);
    framework::topic(root, Ids::get().masksCommonGroup,
                     [&provider](framework::EcwTopic& topic) { masksLayout(topic, provider); });
    framework::topic(root, Ids::Smoothing::get().root, &components::Smoothing::layout);
    // Unlike the lambdas around it, layout(provider) is called here, while the arguments are
    // evaluated. What it returns is handed to topic as the topic's body.
    framework::topic(root, params::ResultsParameters::get().root, ::components::ResultsManager::get().layout(provider));
    ::components::exports::ExportResults::layout(root, provider);
    framework::topic(root, params::AppearanceParameters::get().appearance,
                     [](framework::EcwTopic& topic) { ::components::AppearanceManager::get().layout(topic); });
    // The feedback button is declared last.
    framework::button(root, Ids::get().feedback, &components::Feedback::layout);
}

} // namespace solidwatch
