#include "TrackHost.h"

#include "appkit/AppKit.h"
#include "testsupport/BuildTree.h"
#include "testsupport/HostPanel.h"
#include "testsupport/ProcessThreads.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace e2e {
namespace {

const char* const computerName = "Track Mac";

// A port on 127.0.0.1 that nothing listens on: one the system handed out and that was closed again.
int closedLoopbackPort()
{
    const int socketId = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socketId < 0 || ::bind(socketId, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socketId, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port");
    }
    ::close(socketId);
    return ntohs(address.sin_port);
}

// The core's update checks go to that closed port, so the update row's poll sends nothing off the
// machine. The settings file is the user's own, readable by its owner only.
void pointTheUpdateServiceAtAClosedPort()
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / ".config" / ".corvane" / "settings";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "CorvaneUpdater.ini";
    std::ofstream(file, std::ios::trunc) << "service-address=127.0.0.1:" << closedLoopbackPort() << '\n';
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

const char* const analysisWorkerName = "Corvane Analysi";
const char* const renderingWorkerName = "rendering worke";

} // namespace

hostsim::Plugin& plugin()
{
    static hostsim::Plugin loaded = hostsim::Plugin::load(testsupport::buildTreePath(CORVANE_PLUGIN_PATH));
    return loaded;
}

TrackHost::TrackHost(const BoxClip& clip, bool makeProject) : clip_(clip)
{
    // The computer's name belongs to the machine, not to the project: every run sets it.
    appkit::setLocalizedHostName(computerName);
    pointTheUpdateServiceAtAClosedPort();
    std::filesystem::create_directories(cacheFolder());
    host.preferences().setDiskCache(true, cacheFolder().string());
    host.scripts().answer("app.version", "23.6.2x5");
    testsupport::useDarkScheme(host);
    EXPECT_EQ(host.startGeneral(plugin().generalEntry()), A_Err_NONE);
    type = &host.registerEffect("SolidWatch", plugin().effectEntry("SolidWatchEffectMainWn"));
    if (makeProject) {
        comp = &host.project().addComp("Comp", clipWidth, clipHeight, {1, 24});
        layer = &host.project().addLayer(*comp, "Clip");
        layer->duration = {clipFrames, 24};
        layer->frames = clip_.frames();
        host.project().activeItem = comp->item;
    }
}

std::filesystem::path TrackHost::cacheFolder()
{
    return std::filesystem::path(std::getenv("HOME")) / "disk-cache";
}

std::filesystem::path TrackHost::analysisFolder()
{
    return cacheFolder() / "Adobe" / "After Effects" / "23.6" / ("Disk Cache - " + std::string(computerName) + ".noindex");
}

int TrackHost::indexOf(const params::ParamId& id) const
{
    for (std::size_t i = 0; i < type->params.size(); ++i) {
        if (type->params[i].def.uu.id == id.hashCode()) {
            return static_cast<int>(i);
        }
    }
    throw std::runtime_error("the effect has no parameter " + id.toString());
}

hostsim::Stream& TrackHost::stream(hostsim::EffectInstance& fx, const params::ParamId& id)
{
    return fx.params.at(static_cast<std::size_t>(indexOf(id)));
}

std::string TrackHost::flatValue(hostsim::EffectInstance& fx, const params::ParamId& id)
{
    const hostsim::Stream& value = stream(fx, id);
    if (!value.value.arbH) {
        return "none";
    }
    std::string flat = host.arbFlatten(fx, indexOf(id), value.value.arbH);
    if (!flat.empty() && flat.back() == '\0') {
        flat.pop_back();
    }
    return flat;
}

PF_Err TrackHost::changeParam(hostsim::EffectInstance& fx, const params::ParamId& id)
{
    PF_UserChangedParamExtra changed{indexOf(id)};
    return host.run(PF_Cmd_USER_CHANGED_PARAM, &fx, nullptr, nullptr, &changed);
}

void TrackHost::closeAndExpectEverythingReturned()
{
    host.closeProject();
    host.shutdown();
    EXPECT_EQ(host.ledger().outstanding(), 0u) << host.ledger().report();
    EXPECT_TRUE(host.ledger().faults().empty());
    EXPECT_TRUE(host.log().unimplemented().empty());
    // The analysis worker has ended; the rendering worker serves the process until it ends.
    if (analysisWorker_) {
        EXPECT_FALSE(testsupport::threadRuns(*analysisWorker_))
            << "the analysis worker is left";
    }
    EXPECT_TRUE(testsupport::firstThreadNamed(renderingWorkerName).has_value());
}

void TrackHost::noteTheAnalysisWorker()
{
    // The worker names itself first thing, which may come a moment after the host shows the run.
    EXPECT_TRUE(host.tickUntil([&] { return (analysisWorker_ = testsupport::firstThreadNamed(analysisWorkerName)).has_value(); }, 2000))
        << "no analysis worker";
}

} // namespace e2e
