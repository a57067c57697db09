// The update check of the core, polled from the plug-in.
#include "corvane/wn/UpdatesChecker.h"

#include "CheckedHandle.h"
#include "utils/Lifetime.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

namespace corvane::wn {

namespace {

// One text of the answer, copied; the core's string is deleted on every path.
std::string readText(wn_string* (*getter)(const wn_UpdateResponse*) noexcept, const wn_UpdateResponse* response)
{
    // The getter's string is wrapped with its deleter before takeWnString copies it out.
    return takeWnString(detail::checkedHandle(getter(response), wn_string_delete));
}

UpdatesChecker::Response readResponse(const wn_UpdateResponse* answer)
{
    // Fields are read one at a time; if one read throws, the half-filled response is dropped, and
    // the answer itself is freed by the caller's lifetime, not here.
    UpdatesChecker::Response response;
    response.pluginName = readText(wn_UpdateResponse_pluginName, answer);
    // Passed through the error check so that a core failure in the version getter is raised
    // instead of a meaningless version being stored.
    const wn_Version version = toCorvaneCException(wn_UpdateResponse_version(answer));
    response.version = Version{version.major, version.minor, version.patch};
    response.descriptionUrl = readText(wn_UpdateResponse_descriptionUrl, answer);
    response.downloadUrl = readText(wn_UpdateResponse_downloadUrl, answer);
    response.message = readText(wn_UpdateResponse_message, answer);
    return response;
}

} // namespace

std::int32_t UpdatesChecker::Response::hashCode() const
{
    // Chained in field order starting from pluginName, so reordering these steps changes every
    // hash.
    std::int32_t h = utils::textHashCode(pluginName);
    h = utils::hashStep(h, version.hashCode());
    h = utils::hashStep(h, utils::textHashCode(descriptionUrl));
    h = utils::hashStep(h, utils::textHashCode(downloadUrl));
    return utils::hashStep(h, utils::textHashCode(message));
}

std::string UpdatesChecker::Response::toString() const
{
    return utils::RecordText("Response")
        .field("pluginName", pluginName)
        .field("version", version)
        .field("descriptionUrl", descriptionUrl)
        .field("downloadUrl", downloadUrl)
        .field("message", message)
        .str();
}

UpdatesChecker::UpdatesChecker(Platform platform, const Version& hostVersion)
    : handle_(toCorvaneCException(wn_UpdatesChecker_instance(static_cast<std::uint32_t>(platform), toWn(hostVersion))))
{
    // The error check runs first; a null handle without a pending core error throws
    // NullReferenceException.
    if (!handle_) {
        throw utils::NullReferenceException();
    }
}

std::optional<UpdatesChecker::Response> UpdatesChecker::checkForUpdates(const std::string& pluginName) const
{
    // The temporary lifetime ends when the lambda returns or throws, which frees the answer in
    // both cases.
    return utils::withTemporaryLifetime([this, &pluginName](const utils::Lifetime& call) -> std::optional<Response> {
        wn_UpdateResponse* answer = wn_UpdatesChecker_checkForUpdates(handle_, pluginName.c_str());
        if (answer) {
            // Deleted with the call's lifetime, without a check after it.
            call.allocate([answer] { return answer; }, [](wn_UpdateResponse* made) { wn_UpdateResponse_delete(made); });
        }
        toCorvaneCException();
        // A null answer with no pending error means there is no update, not a failure.
        if (!answer) {
            return std::nullopt;
        }
        return readResponse(answer);
    });
}

const char* toString(UpdatesChecker::Platform platform)
{
    // Any value outside the three platforms prints as the empty string.
    switch (platform) {
    case UpdatesChecker::Platform::Nuke:
        return "Nuke";
    case UpdatesChecker::Platform::AfterEffects:
        return "AfterEffects";
    case UpdatesChecker::Platform::Blender:
        return "Blender";
    }
    return "";
}

} // namespace corvane::wn
