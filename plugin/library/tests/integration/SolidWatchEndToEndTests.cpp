// The SolidWatch effect in libCorvanePlugin.so on the simulated host: a tracker state made by the core
// through its C interface is given to an instance, saved, and found again with every parameter in a
// new run. A plug-in is loaded once per process, so each case runs in a process of its own.
#include "HostScene.h"

#include "hostsim/Host.h"
#include "hostsim/NewRun.h"
#include "hostsim/Plugin.h"
#include "testsupport/BuildTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Parameters are found by these disk ids, not by position; indexOfDiskId turns each id into an
// index in type->params.
constexpr A_long stateDiskId = 80204913;
constexpr A_long keyframeDiskId = 572166798;

hostsim::Plugin& plugin()
{
    static hostsim::Plugin loaded = hostsim::Plugin::load(testsupport::buildTreePath(CORVANE_PLUGIN_PATH));
    return loaded;
}

// A tracker state with two pins and a keyframe at frame 0, as the core writes it.
std::string coreState()
{
    // The state is copied into a std::string before wn_string_delete, and the tracker is deleted
    // after serializing, so nothing from the core outlives this function.
    capi_test::HostScene scene;
    wn_SolidWatch* tracker = scene.tracker();
    wn_SolidWatch_setKeyframe(tracker, 0, capi_test::cubeInFront());
    wn_Pin pin;
    // Both pins are written into the same wn_Pin; only the true returns are checked.
    EXPECT_TRUE(wn_SolidWatch_addPin(tracker, 0, wn_vec2{960, 540}, &pin));
    EXPECT_TRUE(wn_SolidWatch_addPin(tracker, 0, wn_vec2{1000, 560}, &pin));
    wn_string* text = wn_SolidWatch_serialize(tracker);
    std::string state = wn_string_c_str(text);
    wn_string_delete(text);
    wn_SolidWatch_delete(tracker);
    return state;
}

// The constructor uses EXPECT because gtest's ASSERT macros can only be used in functions
// returning void.
struct SolidWatchHost {
    SolidWatchHost()
    {
        host.scripts().answer("app.version", "23.6.2x5");
        EXPECT_EQ(host.startGeneral(plugin().generalEntry()), A_Err_NONE);
        type = &host.registerEffect("SolidWatch", plugin().effectEntry("SolidWatchEffectMainWn"));
    }

    // Returns the first matching index, or -1 with a test failure; callers also reject index 0
    // through ASSERT_GT.
    int indexOfDiskId(A_long diskId) const
    {
        for (std::size_t i = 0; i < type->params.size(); ++i) {
            if (type->params[i].def.uu.id == diskId) {
                return static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no parameter with the disk id " << diskId;
        return -1;
    }

    // One line per parameter: its disk id, its static value and its key times; "State" as its flat text.
    std::string parameters(hostsim::EffectInstance& fx)
    {
        // Index 0 is skipped; arbitrary streams print their flattened text or "none" for a null
        // handle, one-d streams their value, and other kinds only their id, so a one-d stream
        // valued 2.5 with one key at 0 on scale 30 prints "<id> 2.5 @0/30".
        std::ostringstream out;
        for (std::size_t i = 1; i < type->params.size(); ++i) {
            const hostsim::Stream& stream = fx.params.at(i);
            out << type->params[i].def.uu.id << ' ';
            if (stream.kind == hostsim::Stream::Kind::Arbitrary) {
                out << (stream.value.arbH ? host.arbFlatten(fx, static_cast<int>(i), stream.value.arbH) : "none");
            } else if (stream.kind == hostsim::Stream::Kind::OneD) {
                out << stream.value.one_d;
            }
            for (const hostsim::Keyframe& key : stream.keys) {
                out << " @" << key.time.value << '/' << key.time.scale;
            }
            out << '\n';
        }
        return out.str();
    }

    void closeAndExpectEverythingReturned()
    {
        host.closeProject();
        host.shutdown();
        // After closing and shutdown, nothing may be outstanding in the ledger and no fault
        // recorded.
        EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
        EXPECT_TRUE(host.ledger().faults().empty());
    }

    hostsim::Host host;
    hostsim::EffectType* type = nullptr;
};

// Reads the file as raw bytes; a missing file yields an empty string, which then fails the
// comparison.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SolidWatchEndToEnd, AStateMadeByTheCoreIsSavedAndFoundAgainWithEveryParameter)
{
    if (!hostsim::inOwnProcess("SolidWatchEndToEnd.AStateMadeByTheCoreIsSavedAndFoundAgainWithEveryParameter")) {
        return;
    }
    // The state comes from the core before any host starts.
    const std::string state = coreState();
    ASSERT_FALSE(state.empty());

    SolidWatchHost run;
    hostsim::Comp& comp = run.host.project().addComp("Comp", 1920, 1080, {1, 30});
    hostsim::Layer& layer = run.host.project().addLayer(comp, "Clip");
    hostsim::EffectInstance& fx = run.host.applyEffect(layer, *run.type);
    const int stateIndex = run.indexOfDiskId(stateDiskId);
    ASSERT_GT(stateIndex, 0);
    // The text is unflattened with a trailing NUL and set as the State value; flattening it back
    // must give the same bytes.
    run.host.setArbitraryValue(fx, stateIndex, run.host.arbUnflatten(fx, stateIndex, state + '\0'));
    EXPECT_EQ(run.host.arbFlatten(fx, stateIndex, fx.params.at(stateIndex).value.arbH), state + '\0');
    // Setting the state must not add keys to the keyframe parameter.
    EXPECT_TRUE(fx.params.at(run.indexOfDiskId(keyframeDiskId)).keys.empty());

    const std::string base = (std::filesystem::temp_directory_path() / ("corvane-sw-e2e-" + std::to_string(::getpid())))
                                 .string();
    // The parameter text is taken before closing, written to ".expected", and compared by the
    // child after it reloads the ".json" project.
    const std::string saved = run.parameters(fx);
    std::ofstream(base + ".expected", std::ios::binary) << saved;
    run.host.saveProject(base + ".json");
    run.closeAndExpectEverythingReturned();

    // The child runs only SolidWatchEndToEndChild.Reopened with the base path in its environment
    // and must exit with 0; both files are removed afterwards even when it fails.
    EXPECT_EQ(hostsim::runSelfInNewProcess({"--gtest_filter=SolidWatchEndToEndChild.Reopened"},
                                           {{"CORVANE_E2E_BASE", base}}),
              0);
    std::filesystem::remove(base + ".json");
    std::filesystem::remove(base + ".expected");
}

// Runs only as the child of the test above.
TEST(SolidWatchEndToEndChild, Reopened)
{
    const char* base = std::getenv("CORVANE_E2E_BASE");
    // Set only by the saving test's child launch, so a normal run skips.
    if (!base) {
        GTEST_SKIP() << "runs in the child process of the saving test";
    }
    SolidWatchHost run;
    run.host.loadProject(std::string(base) + ".json");
    // The saved project holds one comp with one layer and one effect, so the first of each is the
    // saved instance.
    hostsim::EffectInstance& fx = *run.host.project().items()[0]->comp->layers[0]->effects[0];
    // Every parameter line, values and key times included, must equal what the parent wrote before
    // saving.
    EXPECT_EQ(run.parameters(fx), readFile(std::string(base) + ".expected"));
    run.closeAndExpectEverythingReturned();
}

} // namespace
