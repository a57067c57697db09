// The update check. A wn_UpdatesChecker is the library's own checker, kept for the process's life;
// a wn_UpdateResponse is the caller's copy of one answer.
#include "frame/Conversions.h"
#include "frame/Frame.h"
#include "frame/Handles.h"
#include "values/ValueHandles.h"

#include "wn/Exceptions.h"
#include "wn/UpdatesChecker.h"

#include <string>

// Owns one answer from the checker. Each accessor below copies one field into a new wn_string or a
// wn_Version.
struct wn_UpdateResponse {
    wn::UpdatesChecker::UpdateResponse response;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_UpdatesChecker);
WN_C_HANDLE_NAME(wn_UpdateResponse);
} // namespace wn::c::detail

using namespace wn::c::detail;

namespace {

// requireHandle checks the handle first. The pointer is then reinterpreted back into the checker
// whose address wn_UpdatesChecker_instance registered, since the handle is never a real
// wn_UpdatesChecker object.
wn::UpdatesChecker& checkerOf(wn_UpdatesChecker* checker)
{
    requireHandle(checker);
    return *reinterpret_cast<wn::UpdatesChecker*>(checker);
}

} // namespace

extern "C" {

WN_API wn_UpdatesChecker* wn_UpdatesChecker_instance(uint32_t platform, wn_Version hostVersion) noexcept
{
    return guarded<wn_UpdatesChecker*>([&] {
        // Any value above AfterEffects is refused before the cast to the enum. For example,
        // platform 3 throws with the message below, while 0, 1 and 2 pass.
        if (platform > static_cast<uint32_t>(wn::UpdatesChecker::Platform::AfterEffects))
            throw wn::exceptions::BaseException("Invalid platform number " + std::to_string(platform) +
                                                ": expected 0 (Blender), 1 (Nuke) or 2 (AfterEffects).");
        wn::UpdatesChecker& checker =
            wn::UpdatesChecker::instance(static_cast<wn::UpdatesChecker::Platform>(platform), convert(hostVersion));
        // The checker's address is registered as the handle, so checkerOf can later accept it.
        return registerHandle(reinterpret_cast<wn_UpdatesChecker*>(&checker));
    });
}

WN_API wn_UpdateResponse* wn_UpdatesChecker_checkForUpdates(wn_UpdatesChecker* checker, const char* pluginName) noexcept
{
    return guarded<wn_UpdateResponse*>([&]() -> wn_UpdateResponse* {
        // pluginName is required. checkForUpdates answers with an optional response.
        auto answer = checkerOf(checker).checkForUpdates(nonNull(pluginName, "pluginName"));
        // An empty answer returns nullptr rather than a handle. Otherwise the response is moved
        // into a new wn_UpdateResponse.
        return answer ? newHandle<wn_UpdateResponse>(std::move(*answer)) : nullptr;
    });
}

WN_API void wn_UpdatesChecker_skipUpdate(wn_UpdatesChecker* checker, const char* pluginName,
                                         wn_Version version) noexcept
{
    // skipUpdate and pauseUpdate both require pluginName and convert the C version before calling
    // the checker.
    guarded<void>([&] { checkerOf(checker).skipUpdate(nonNull(pluginName, "pluginName"), convert(version)); });
}

WN_API void wn_UpdatesChecker_pauseUpdate(wn_UpdatesChecker* checker, const char* pluginName,
                                          wn_Version version) noexcept
{
    guarded<void>([&] { checkerOf(checker).pauseUpdate(nonNull(pluginName, "pluginName"), convert(version)); });
}

WN_API wn_string* wn_UpdateResponse_pluginName(const wn_UpdateResponse* response) noexcept
{
    return guarded<wn_string*>([&] { return newString(handle(response).response.pluginName); });
}

WN_API wn_Version wn_UpdateResponse_version(const wn_UpdateResponse* response) noexcept
{
    // Returns the version converted to the C struct, not a handle.
    return guarded<wn_Version>([&] { return convert(handle(response).response.version); });
}

WN_API wn_string* wn_UpdateResponse_descriptionUrl(const wn_UpdateResponse* response) noexcept
{
    return guarded<wn_string*>([&] { return newString(handle(response).response.descriptionUrl); });
}

WN_API wn_string* wn_UpdateResponse_downloadUrl(const wn_UpdateResponse* response) noexcept
{
    return guarded<wn_string*>([&] { return newString(handle(response).response.downloadUrl); });
}

WN_API wn_string* wn_UpdateResponse_message(const wn_UpdateResponse* response) noexcept
{
    return guarded<wn_string*>([&] { return newString(handle(response).response.message); });
}

WN_API void wn_UpdateResponse_delete(wn_UpdateResponse* response) noexcept
{
    // Frees one response handle. The strings taken from it are separate handles, each with its own
    // delete.
    guarded<void>([&] { deleteHandle(response); });
}

} // extern "C"
