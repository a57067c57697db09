// The effect registry.
#include "library/Registry.h"

#include "solidwatch/SolidWatchPlugin.h"
#include "mienwatch/MienWatchPlugin.h"

#include <atomic>

namespace framework {
namespace {

std::atomic<int> builds{0};

Registry build()
{
    // Counted inside build, which the static in registry() runs once, so registryBuilds reads 0 or
    // 1.
    ++builds;
    Registry made;
    auto solidWatchPlugin = std::make_shared<solidwatch::SolidWatchPlugin>();
    made.solidWatch = std::make_shared<ComplexUIPluginDriver>(solidWatchPlugin);
    auto mienWatchPlugin = std::make_shared<mienwatch::MienWatchPlugin>();
    made.mienWatch = std::make_shared<EcwPluginDriver>(mienWatchPlugin);
    return made;
}

} // namespace

const Registry& registry()
{
    // C++ runs this initialiser once; a thread calling meanwhile waits for it to finish.
    static const Registry built = build(); // one-time, thread-safe initialisation
    return built;
}

int registryBuilds()
{
    return builds.load();
}

} // namespace framework
