// Unloading libCorvanePlugin.so leaves no thread of its own behind: a thread left running the library's
// code would crash the host once that code is unmapped. The plug-in is loaded in a process of its own.
#include "hostsim/Host.h"
#include "hostsim/NewRun.h"
#include "hostsim/Plugin.h"
#include "testsupport/BuildTree.h"
#include "testsupport/ProcessThreads.h"
#include "testsupport/Sanitizers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::firstThreadNamed;
using testsupport::threadRuns;

// The system keeps 15 bytes of a thread's name.
const char* const renderingWorkerName = "rendering worke";

TEST(PluginUnload, EndsTheRenderingWorkersThread)
{
#if defined(CORVANE_TEST_ASAN) || defined(CORVANE_TEST_TSAN)
    GTEST_SKIP() << "under the sanitizers the library stays mapped after it is closed";
#endif
    if (!hostsim::inOwnProcess("PluginUnload.EndsTheRenderingWorkersThread")) {
        return;
    }
    std::optional<hostsim::Plugin> plugin = hostsim::Plugin::load(testsupport::buildTreePath(CORVANE_PLUGIN_PATH));
    {
        hostsim::Host host;
        host.scripts().answer("app.version", "23.6.2x5");
        ASSERT_EQ(host.startGeneral(plugin->generalEntry()), A_Err_NONE);
        hostsim::EffectType& type = host.registerEffect("SolidWatch", plugin->effectEntry("SolidWatchEffectMainWn"));
        hostsim::Comp& comp = host.project().addComp("Comp", 1920, 1080, {1, 30});
        host.applyEffect(host.project().addLayer(comp, "Clip"), type);
        host.closeProject();
        host.shutdown();
    }
    // The worker serves the process while the library is loaded.
    const std::optional<int> worker = firstThreadNamed(renderingWorkerName);
    ASSERT_TRUE(worker.has_value());
    ASSERT_TRUE(threadRuns(*worker));

    plugin.reset();

    EXPECT_FALSE(threadRuns(*worker));
}

} // namespace
