// The process-wide basic suite and plug-in id.
#include "framework/AegpGlobals.h"

#include "utils/Exceptions.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <mutex>

namespace framework {
namespace {
// Null until setAegpPicaBasicP stores a suite. It is atomic, so any thread reads a whole pointer.
std::atomic<const SPBasicSuite*> basicSuite{nullptr};
std::mutex versionMutex;
// Empty until setAeVersion. Both aeVersion and setAeVersion hold versionMutex while touching it.
std::optional<AEVersion> hostVersion;
} // namespace

std::atomic<AEGP_PluginID> aegpPluginIdAtomic{0};

const SPBasicSuite& aegpPicaBasicP()
{
    const SPBasicSuite* suite = basicSuite.load();
    if (!suite) {
        // Raises instead of returning a reference when no suite was stored, or when null was
        // stored.
        throw utils::NullReferenceException("The host's basic suite has not been stored yet.");
    }
    return *suite;
}

void setAegpPicaBasicP(const SPBasicSuite* suite)
{
    basicSuite.store(suite);
}

std::int32_t AEVersion::hashCode() const
{
    // Fields are chained in order major, minor, patch, beta, with beta counted as 1 or 0.
    return utils::hashStep(utils::hashStep(utils::hashStep(major, minor), patch), beta ? 1 : 0);
}

std::string AEVersion::toString() const
{
    return utils::RecordText("AEVersion")
        .field("major", major)
        .field("minor", minor)
        .field("patch", patch)
        .field("beta", beta)
        .str();
}

AEVersion aeVersion()
{
    std::lock_guard lock(versionMutex);
    if (!hostVersion) {
        throw utils::IllegalStateException("The host version is not known.");
    }
    return *hostVersion;
}

// Passing nullopt forgets the version; aeVersion then raises IllegalStateException again.
void setAeVersion(std::optional<AEVersion> version)
{
    std::lock_guard lock(versionMutex);
    hostVersion = version;
}

} // namespace framework
