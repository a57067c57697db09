// Whether an instance's stored analysis still describes its layer: the layer's host state, the stored
// record and its file, and the file handed to tracking.
#include "AnalysisFixture.h"

#include "ae/HostErrors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace solidwatchtest;
using framework::effect::PFEffect;
using solidwatch::components::analysis::getCurrentLayerState;
namespace fs = std::filesystem;

// Each test gets one instance and an existing file "wn-1.precalc", which records can point to.
class AnalysisCurrency : public AnalysisFixture {
protected:
    void SetUp() override
    {
        AnalysisFixture::SetUp();
        fx = &applyEffect();
        file = cacheFolder / "wn-1.precalc";
        std::ofstream(file) << "analysis";
    }

    // Reports whether the stored analysis is current, as hasActualAnalysisFile decides inside a
    // command.
    bool current()
    {
        bool answer = false;
        inCommand(*fx, [&](PFEffect& effect) { answer = AnalysisManager::hasActualAnalysisFile(effect); });
        return answer;
    }

    // Converts the path to text for comparison, or returns nullopt when no file is handed to
    // tracking.
    std::optional<std::string> fileForTracking()
    {
        std::optional<path::Path> answer;
        inCommand(*fx, [&](PFEffect& effect) { answer = AnalysisManager::getAnalysisFileIfNeeded(effect); });
        return answer ? std::optional<std::string>(answer->text()) : std::nullopt;
    }

    hostsim::EffectInstance* fx = nullptr;
    fs::path file;
};

// The four words from getCurrentLayerState must match the fixture's own direct query. The host is
// asked with index 0, null start and duration (the whole time) and a zeroed state.
TEST_F(AnalysisCurrency, TheLayersStateIsAskedOfTheHostForTheWholeTimeIntoAZeroedRecord)
{
    std::optional<std::string> words;
    inCommand(*fx, [&](PFEffect& effect) {
        const auto state = getCurrentLayerState(effect).state;
        words = std::to_string(state[0]) + " " + std::to_string(state[1]) + " " + std::to_string(state[2]) + " " +
            std::to_string(state[3]);
    });
    EXPECT_EQ(words, layerStateWords(*fx));
    const hostsim::Call asked = host.log().calls("PF_GetCurrentState").front();
    EXPECT_EQ(std::vector<std::string>(asked.args.begin() + 1, asked.args.end()),
              (std::vector<std::string>{"0", "null", "null", "state(0, 0, 0, 0)"}));

    // An error from the host's state query surfaces as an AfterEffectsPFException.
    host.log().failOn("PF_GetCurrentState", PF_Err_OUT_OF_MEMORY);
    inCommand(*fx, [&](PFEffect& effect) { EXPECT_THROW(getCurrentLayerState(effect), ae::AfterEffectsPFException); });
}

TEST_F(AnalysisCurrency, IsCurrentWhileTheFileExistsAndTheLayerIsUnchanged)
{
    // Without a record the answer is false before the host is even asked.
    EXPECT_FALSE(current()) << "no record";
    EXPECT_EQ(host.log().count("PF_GetCurrentState"), 0) << "nothing to compare";

    storeRecord(*fx, layerStateWords(*fx) + " " + file.string());
    EXPECT_TRUE(current());
    const hostsim::Call compared = host.log().calls("PF_AreStatesIdentical").back();
    std::string words = layerStateWords(*fx);
    // Turns "a b c d" into "a, b, c, d" to match the host log's format. For example, "1 2" gets
    // its blank at 1 and becomes "1, 2", and the next search starts at 3, past the inserted ", ".
    for (std::size_t blank = words.find(' '); blank != std::string::npos; blank = words.find(' ', blank + 2)) {
        words.replace(blank, 1, ", ");
    }
    EXPECT_EQ(compared.args[1], "state(" + words + ")") << "the stored state first";

    // Bumping contentVersion changes the layer's host state, so the stored state no longer
    // matches.
    ++layer->contentVersion;
    EXPECT_FALSE(current()) << "the layer's frames changed";
    storeRecord(*fx, layerStateWords(*fx) + " " + file.string());
    EXPECT_TRUE(current());
    fs::remove(file);
    EXPECT_FALSE(current()) << "the file is gone";

    std::ofstream(file) << "analysis";
    // An error from the comparison propagates as an exception rather than reading as "not
    // current".
    host.log().failOn("PF_AreStatesIdentical", PF_Err_INTERNAL_STRUCT_DAMAGED);
    inCommand(*fx, [&](PFEffect& effect) {
        EXPECT_THROW(AnalysisManager::hasActualAnalysisFile(effect), ae::AfterEffectsPFException);
    });
}

// While the disk cache is on, tracking gets the stored path with no check of either the state or
// the file. With the cache off, it gets nullopt without the record's stream ever being opened.
TEST_F(AnalysisCurrency, TrackingGetsTheStoredFileWhileTheDiskCacheIsOn)
{
    EXPECT_EQ(fileForTracking(), std::nullopt) << "no record";
    storeRecord(*fx, layerStateWords(*fx) + " " + file.string());
    EXPECT_EQ(fileForTracking(), file.string());
    ++layer->contentVersion;
    fs::remove(file);
    EXPECT_EQ(fileForTracking(), file.string()) << "neither the state nor the file is checked";

    host.preferences().setDiskCache(false, cacheFolder.string());
    const int streamsBefore = host.log().count("AEGP_GetNewEffectStreamByIndex");
    EXPECT_EQ(fileForTracking(), std::nullopt);
    EXPECT_EQ(host.log().count("AEGP_GetNewEffectStreamByIndex"), streamsBefore) << "the record is not read";
}

// A key field that points to no UI data is cleared as soon as it is looked up. The instance then
// does not count as analysing.
TEST_F(AnalysisCurrency, AKeyWithoutARunIsForgotten)
{
    using namespace solidwatch::components::analysis;
    inCommand(*fx, [&](PFEffect& effect) {
        const AnalysisProperties instance = properties(effect);
        instance.setAnalysisUIDataKeyField(12);
        EXPECT_FALSE(getAnalysisUIData(instance).has_value());
        EXPECT_EQ(instance.analysisUIDataKeyField(), std::nullopt) << "removeAnalysisUIData cleared it";
        EXPECT_FALSE(AnalysisManager::isSchedulerAnalysing(effect));
    });
}

} // namespace
