// The instances behind the effect id texts sent to the panel.
#include "framework/PanelEffects.h"

#include "framework/MainThreadOnly.h"

#include <unordered_map>

namespace framework {
namespace {

// One entry per text sent: at most one per position of an effect on a layer.
std::unordered_map<std::string, effect::AEGPEffectConstructorArgs>& sentTexts()
{
    requireMainThread("The effect ids sent to the panel");
    static std::unordered_map<std::string, effect::AEGPEffectConstructorArgs> texts;
    return texts;
}

} // namespace

void notePanelEffect(const std::string& effectId, const effect::AEGPEffectConstructorArgs& instance)
{
    sentTexts().erase(effectId);
    sentTexts().emplace(effectId, instance);
}

std::optional<effect::AEGPEffectConstructorArgs> panelEffect(const std::string& effectId)
{
    const auto found = sentTexts().find(effectId);
    if (found == sentTexts().end()) {
        return std::nullopt;
    }
    return found->second;
}

void forgetPanelEffects()
{
    sentTexts().clear();
}

} // namespace framework
