// The instances behind the effect id texts sent to the panel.
#include "framework/PanelEffects.h"

#include "framework/MainThreadOnly.h"

#include "utils/Mutex.h"

#include <unordered_map>

namespace framework {
namespace {

// One entry per text sent: at most one per position of an effect on a layer.
using SentTexts = std::unordered_map<std::string, effect::AEGPEffectConstructorArgs>;

// Locked only so that Global Setdown, which the host may send on any thread, can empty it.
utils::Mutex<SentTexts>& sentTexts()
{
    static utils::Mutex<SentTexts> texts{SentTexts()};
    return texts;
}

constexpr const char* sentTextsName = "The effect ids sent to the panel";

} // namespace

void notePanelEffect(const std::string& effectId, const effect::AEGPEffectConstructorArgs& instance)
{
    requireMainThread(sentTextsName);
    sentTexts().access([&](SentTexts& texts) {
        texts.erase(effectId);
        texts.emplace(effectId, instance);
    });
}

std::optional<effect::AEGPEffectConstructorArgs> panelEffect(const std::string& effectId)
{
    requireMainThread(sentTextsName);
    return sentTexts().access([&](const SentTexts& texts) -> std::optional<effect::AEGPEffectConstructorArgs> {
        const auto found = texts.find(effectId);
        if (found == texts.end()) {
            return std::nullopt;
        }
        return found->second;
    });
}

void forgetPanelEffects()
{
    sentTexts().access([](SentTexts& texts) { texts.clear(); });
}

} // namespace framework
