// The SolidWatch effect of libCorvanePlugin.so on the simulated host over the box clip: a 960 x 540
// composition at 24 frames a second with one layer of the clip, the disk cache on in a folder of the
// process's own, the update service pointed at a closed port on this machine. The effect's controls
// are found by their ids, as the host stores them.
#pragma once

#include "BoxClip.h"

#include "hostsim/Host.h"
#include "hostsim/Plugin.h"
#include "params/ParamId.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace e2e {

hostsim::Plugin& plugin();

class TrackHost {
public:
    // Starts the plug-in and registers the effect; `project` false leaves the project empty for a
    // reopened one.
    explicit TrackHost(const BoxClip& clip, bool makeProject = true);

    hostsim::Host host;
    hostsim::EffectType* type = nullptr;
    hostsim::Comp* comp = nullptr;
    hostsim::Layer* layer = nullptr;

    // The folder of the host's disk cache, which is machine-wide: the same in every process.
    static std::filesystem::path cacheFolder();
    // The folder of this host version's analysis files on this computer.
    static std::filesystem::path analysisFolder();

    // The index of the effect's parameter with this id.
    int indexOf(const params::ParamId& id) const;
    hostsim::Stream& stream(hostsim::EffectInstance& fx, const params::ParamId& id);
    // An arbitrary value as the effect flattens it, without the final NUL; "none" for no value.
    std::string flatValue(hostsim::EffectInstance& fx, const params::ParamId& id);

    // The host tells the effect that the user changed this control (a click on a button, a new value).
    PF_Err changeParam(hostsim::EffectInstance& fx, const params::ParamId& id);

    // Closes the project and shuts the host down; every host object is given back, the analysis worker
    // noted has ended and the rendering worker still runs.
    void closeAndExpectEverythingReturned();

    // Notes the thread of the running analysis (call while it runs).
    void noteTheAnalysisWorker();

private:
    const BoxClip& clip_;
    std::optional<int> analysisWorker_;
};

} // namespace e2e
