// Reading the host's application preferences.
#include "ae/aegp/Settings.h"

#include "ae/HostErrors.h"
#include "ae/NativeScope.h"
#include "ae/aegp/HostCall.h"

#include <cstring>
#include <vector>

namespace ae::aegp {
namespace {

// Size of the first read; a longer value makes getString read a second time with the size the host
// reports.
constexpr A_u_long firstBufferSize = 4096;

// The text in a buffer up to its first NUL, never past the buffer's end.
std::string textUpToNul(const A_char* buffer, std::size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(buffer);
    // Bounded by size, so a buffer the host filled without a NUL yields all its bytes rather than
    // reading past the end; for bytes "ab\0cd" and size 5 the result is "ab".
    const void* nul = std::memchr(begin, 0, size);
    return std::string(begin, nul ? static_cast<const char*>(nul) - begin : size);
}

} // namespace

Settings::Settings(const SuitesProvider& suites) : suite_(&suites.aegpPersistentDataSuite4())
{
    NativeScope scratch;
    auto* blob = scratch.allocate<AEGP_PersistentBlobH>();
    checkAErr(AE_SUITE_CALL(*suite_, AEGP_GetApplicationBlob)(AEGP_PersistentType_MACHINE_SPECIFIC, blob));
    // The blob is fetched once here and used by every later read; a null blob from the host
    // throws, so a constructed Settings always has one.
    blob_ = nonNull(*blob);
}

std::int32_t Settings::getLong(const std::string& section, const std::string& key, std::int32_t fallback) const
{
    NativeScope scratch;
    auto* value = scratch.allocate<A_long>();
    checkAErr(
        AE_SUITE_CALL(*suite_, AEGP_GetLong)(blob_, scratch.cString(section), scratch.cString(key), fallback, value));
    return *value;
}

std::string Settings::getString(const std::string& section, const std::string& key, const std::string& fallback) const
{
    // Looked up once, so both calls of the two-pass read go to the same suite function.
    const auto getString = AE_SUITE_CALL(*suite_, AEGP_GetString);
    NativeScope scratch;
    const A_char* sectionZ = scratch.cString(section);
    const A_char* keyZ = scratch.cString(key);
    const A_char* fallbackZ = scratch.cString(fallback);
    auto* actualSize = scratch.allocate<A_u_long>();
    std::vector<A_char> buffer(firstBufferSize, 0);
    checkAErr(getString(blob_, sectionZ, keyZ, fallbackZ, firstBufferSize, buffer.data(), actualSize));
    // The host reports the size it needs in actualSize; when that exceeds the first buffer, e.g.
    // 5000 against 4096, the buffer is remade at exactly 5000 zeroed bytes and the read repeated
    // with the same section, key and fallback.
    if (*actualSize > firstBufferSize) {
        const A_u_long size = *actualSize;
        buffer.assign(size, 0);
        checkAErr(getString(blob_, sectionZ, keyZ, fallbackZ, size, buffer.data(), actualSize));
    }
    // The buffer is usually longer than the text, so the result stops at the first NUL.
    return textUpToNul(buffer.data(), buffer.size());
}

} // namespace ae::aegp
