// What the main thread knows of running analyses: one entry per run in a process-wide map, and in
// each instance the key of the run it shows. An instance is analysing while the map holds an entry
// under the key its resetable data names. Main thread only.
#pragma once

#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"
#include "utils/Dynamic.h"
#include "utils/HashCode.h"
#include "utils/Percent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace solidwatch::components::analysis {

// Names one run.
struct AnalysisUIDataKey {
    std::int32_t key = 0;

    friend bool operator==(const AnalysisUIDataKey&, const AnalysisUIDataKey&) = default;
    std::int32_t hashCode() const { return key; }
    // "AnalysisUIDataKey(key=5)".
    std::string toString() const;
};

// The shared state of one running analysis. Immutable: a progress report replaces the record by a
// copy that carries the same flag object over.
struct AnalysisUIData {
    // Set to stop the run; the worker reads it at each progress report.
    std::shared_ptr<std::atomic<bool>> canceled;
    // Every instance that shows the run, the one that started it first.
    std::vector<framework::effect::AEGPEffectConstructorArgs> effects;
    utils::Percent progress;

    AnalysisUIData withProgress(utils::Percent percent) const { return {canceled, effects, percent}; }
};

using AnalysisUIDataMap = std::unordered_map<AnalysisUIDataKey, AnalysisUIData, utils::HashCodeHasher>;

// The process-wide map of running analyses, made on first use.
AnalysisUIDataMap& analysisUIData();

// The instance's two maps under "Analysis": the persistent one (extra) and the one that lasts a host
// session (resetableExtra). Each is made and stored when absent.
class AnalysisProperties {
public:
    AnalysisProperties(utils::Dynamic::Map extra, utils::Dynamic::Map resetableExtra);

    // Absent or true until the instance's first automatic analysis.
    bool fresh() const;
    void setFresh(bool fresh) const;
    // The key of the run the instance shows.
    std::optional<std::int32_t> analysisUIDataKeyField() const;
    void setAnalysisUIDataKeyField(std::optional<std::int32_t> key) const;

private:
    utils::Dynamic::Map extra_;
    utils::Dynamic::Map resetableExtra_;
};

AnalysisProperties properties(framework::effect::PFEffect& effect);

// The instance's run: its key and entry, or none. A key whose entry is gone is cleared
// (removeAnalysisUIData) and none returned.
std::optional<std::pair<AnalysisUIDataKey, AnalysisUIData>> getAnalysisUIData(const AnalysisProperties& properties);
// The entry under the key, or none.
std::optional<AnalysisUIData> getAnalysisUIData(std::int32_t key);
// Puts the entry under the key, replacing any.
void putAnalysisUIData(std::int32_t key, AnalysisUIData data);
// Writes the key into the instance, then puts the entry under it (replacing any).
void setAnalysisUIData(const AnalysisProperties& properties, std::int32_t key, AnalysisUIData data);
// Removes the entry of the instance's key, if it has one, and clears the key.
void removeAnalysisUIData(const AnalysisProperties& properties);

} // namespace solidwatch::components::analysis
