/* The update check. Call it from one thread at a time: get the checker of the host once, poll it now
   and then (it never blocks) until it returns an answer, read and delete the answer, and later record
   the user's choice with the same plug-in name and the offered version. */
#ifndef CORVANE_WN_UPDATES_H
#define CORVANE_WN_UPDATES_H

#include "corvane/wn_values.h"

WN_EXTERN_C_BEGIN

typedef struct wn_Version {
    int32_t major;
    int32_t minor;
    int32_t patch;
} wn_Version;

/* Owned by the library for its whole life; never deleted. */
typedef struct wn_UpdatesChecker wn_UpdatesChecker;
typedef struct wn_UpdateResponse wn_UpdateResponse;

/* The checker of a host application (0 Blender, 1 Nuke, 2 AfterEffects) and version, the same one for
   the same pair; other platform numbers fail (kind 1). */
WN_API wn_UpdatesChecker* wn_UpdatesChecker_instance(uint32_t platform, wn_Version hostVersion) WN_NOEXCEPT;
/* A finished check's offer, handed out once; null while none has finished, when nothing is offered or
   the offer was skipped or paused, and when the check failed (logged; not a failure of this call). */
WN_API wn_UpdateResponse* wn_UpdatesChecker_checkForUpdates(wn_UpdatesChecker* checker,
                                                            const char* pluginName) WN_NOEXCEPT;
/* Never offer this version again. A choice that cannot be stored is only logged. */
WN_API void wn_UpdatesChecker_skipUpdate(wn_UpdatesChecker* checker, const char* pluginName,
                                         wn_Version version) WN_NOEXCEPT;
/* Do not offer this version for 24 hours. */
WN_API void wn_UpdatesChecker_pauseUpdate(wn_UpdatesChecker* checker, const char* pluginName,
                                          wn_Version version) WN_NOEXCEPT;

/* Each text accessor returns a new string. */
WN_API wn_string* wn_UpdateResponse_pluginName(const wn_UpdateResponse* response) WN_NOEXCEPT;
/* An invalid handle gives -1.-1.-1 (kind 1). */
WN_API wn_Version wn_UpdateResponse_version(const wn_UpdateResponse* response) WN_NOEXCEPT;
WN_API wn_string* wn_UpdateResponse_descriptionUrl(const wn_UpdateResponse* response) WN_NOEXCEPT;
WN_API wn_string* wn_UpdateResponse_downloadUrl(const wn_UpdateResponse* response) WN_NOEXCEPT;
WN_API wn_string* wn_UpdateResponse_message(const wn_UpdateResponse* response) WN_NOEXCEPT;
WN_API void wn_UpdateResponse_delete(wn_UpdateResponse* response) WN_NOEXCEPT;

WN_EXTERN_C_END

#endif
