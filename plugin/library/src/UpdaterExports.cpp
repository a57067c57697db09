// The update dialog's exports. The result record is never written: the script gets the code only.
#include "library/UpdaterExports.h"

#include "solidwatch/components/updater/ScriptCallables.h"

#include "framework/js/ExternalObject.h"

#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using solidwatch::components::updater::callFromScript;
using solidwatch::components::updater::Updater;

} // namespace

// The returned text lists the three callable names; the engine hands it back to ESFreeMem, and a
// null answer leaves the script with no functions.
CORVANE_EXPORT char* wn_SolidWatchUpdater_ESInitialize(TaggedData*, int64_t) noexcept
{
    try {
        return js::esInitialize({"download", "pause", "skip"});
    } catch (...) {
        return nullptr; // out of memory: the engine sees no functions
    }
}

CORVANE_EXPORT int64_t wn_SolidWatchUpdater_ESGetVersion() noexcept
{
    // The interface version reported to the engine.
    return 1;
}

CORVANE_EXPORT void wn_SolidWatchUpdater_ESFreeMem(void* text) noexcept
{
    js::esFreeMem(text);
}

CORVANE_EXPORT void wn_SolidWatchUpdater_ESTerminate() noexcept {}

// The result record is ignored: the int64_t code from callFromScript is all the script receives,
// and the same holds for pause and skip.
CORVANE_EXPORT int64_t wn_SolidWatchUpdater_download(TaggedData* argv, int64_t argc, TaggedData*) noexcept
{
    return callFromScript(&Updater::download, argv, argc);
}

CORVANE_EXPORT int64_t wn_SolidWatchUpdater_pause(TaggedData* argv, int64_t argc, TaggedData*) noexcept
{
    return callFromScript(&Updater::pause, argv, argc);
}

CORVANE_EXPORT int64_t wn_SolidWatchUpdater_skip(TaggedData* argv, int64_t argc, TaggedData*) noexcept
{
    return callFromScript(&Updater::skip, argv, argc);
}
