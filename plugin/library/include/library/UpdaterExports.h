// The functions the update dialog's external-object library reaches in the plug-in: the
// external-object entry points and the three buttons. Exported unmangled; none lets a failure out.
#pragma once

#include "hostsdk/ExternalObject.h"

extern "C" {
char* wn_SolidWatchUpdater_ESInitialize(TaggedData* argv, int64_t argc) noexcept;
int64_t wn_SolidWatchUpdater_ESGetVersion() noexcept;
void wn_SolidWatchUpdater_ESFreeMem(void* text) noexcept;
void wn_SolidWatchUpdater_ESTerminate() noexcept;
int64_t wn_SolidWatchUpdater_download(TaggedData* argv, int64_t argc, TaggedData* result) noexcept;
int64_t wn_SolidWatchUpdater_pause(TaggedData* argv, int64_t argc, TaggedData* result) noexcept;
int64_t wn_SolidWatchUpdater_skip(TaggedData* argv, int64_t argc, TaggedData* result) noexcept;
}
