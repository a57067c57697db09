// The process-wide basic suite and plug-in id.
#include "framework/AegpGlobals.h"

#include "utils/Exceptions.h"

namespace framework {
namespace {
std::atomic<const SPBasicSuite*> basicSuite{nullptr};
}

std::atomic<AEGP_PluginID> aegpPluginIdAtomic{0};

const SPBasicSuite& aegpPicaBasicP()
{
    const SPBasicSuite* suite = basicSuite.load();
    if (!suite) {
        throw utils::NullReferenceException("The host's basic suite has not been stored yet.");
    }
    return *suite;
}

void setAegpPicaBasicP(const SPBasicSuite* suite)
{
    basicSuite.store(suite);
}

} // namespace framework
