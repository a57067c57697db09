/* The update dialog's external-object library. Loaded by the script engine, it hands every call to the
   plug-in that is already loaded in the process, found beside this file and never loaded a second
   time: the effect handle a button carries is valid only there. Without the plug-in every function
   fails with the dialog's failure code.

   POSIX declares a `pause` of its own: <unistd.h> stays out of this file, and this library defines
   all three functions, so no lookup of them ever reaches libc's. */
#define _GNU_SOURCE
#include "hostsdk/ExternalObject.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#define BUNDLE_EXPORT __attribute__((visibility("default")))

enum { failureCode = -29 };

/* The plug-in's file name beside this library; the build names it. */
#ifndef CORVANE_PLUGIN_FILE_NAME
#error "CORVANE_PLUGIN_FILE_NAME must name the plug-in's file"
#endif

/* The plug-in if it is loaded, with a reference that closePlugin gives back; null otherwise. */
static void* openLoadedPlugin(void)
{
    Dl_info self;
    if (dladdr((void*)&openLoadedPlugin, &self) == 0 || self.dli_fname == NULL) {
        return NULL;
    }
    const char* slash = strrchr(self.dli_fname, '/');
    const int folderLength = slash == NULL ? 0 : (int)(slash - self.dli_fname + 1);
    char path[4096];
    const int written = snprintf(path, sizeof path, "%.*s%s", folderLength, self.dli_fname, CORVANE_PLUGIN_FILE_NAME);
    if (written < 0 || (size_t)written >= sizeof path) {
        return NULL;
    }
    return dlopen(path, RTLD_NOW | RTLD_NOLOAD);
}

/* The plug-in's export `name`, or null; `plugin` is set when the plug-in was found. */
static void* pluginFunction(const char* name, void** plugin)
{
    *plugin = openLoadedPlugin();
    return *plugin == NULL ? NULL : dlsym(*plugin, name);
}

static void closePlugin(void* plugin)
{
    if (plugin != NULL) {
        dlclose(plugin);
    }
}

static int64_t forwardCall(const char* name, TaggedData* argv, int64_t argc, TaggedData* result)
{
    void* plugin;
    ESCallableFunc call = (ESCallableFunc)pluginFunction(name, &plugin);
    const int64_t code = call == NULL ? failureCode : call(argv, argc, result);
    closePlugin(plugin);
    return code;
}

BUNDLE_EXPORT char* ESInitialize(TaggedData* argv, int64_t argc)
{
    void* plugin;
    ESInitializeFunc call = (ESInitializeFunc)pluginFunction("wn_SolidWatchUpdater_ESInitialize", &plugin);
    char* names = call == NULL ? NULL : call(argv, argc);
    closePlugin(plugin);
    return names;
}

BUNDLE_EXPORT int64_t ESGetVersion(void)
{
    void* plugin;
    ESGetVersionFunc call = (ESGetVersionFunc)pluginFunction("wn_SolidWatchUpdater_ESGetVersion", &plugin);
    const int64_t version = call == NULL ? failureCode : call();
    closePlugin(plugin);
    return version;
}

BUNDLE_EXPORT void ESFreeMem(void* text)
{
    void* plugin;
    ESFreeMemFunc call = (ESFreeMemFunc)pluginFunction("wn_SolidWatchUpdater_ESFreeMem", &plugin);
    if (call != NULL) {
        call(text);
    }
    closePlugin(plugin);
}

BUNDLE_EXPORT void ESTerminate(void)
{
    void* plugin;
    ESTerminateFunc call = (ESTerminateFunc)pluginFunction("wn_SolidWatchUpdater_ESTerminate", &plugin);
    if (call != NULL) {
        call();
    }
    closePlugin(plugin);
}

BUNDLE_EXPORT int64_t download(TaggedData* argv, int64_t argc, TaggedData* result)
{
    return forwardCall("wn_SolidWatchUpdater_download", argv, argc, result);
}

BUNDLE_EXPORT int64_t pause(TaggedData* argv, int64_t argc, TaggedData* result)
{
    return forwardCall("wn_SolidWatchUpdater_pause", argv, argc, result);
}

BUNDLE_EXPORT int64_t skip(TaggedData* argv, int64_t argc, TaggedData* result)
{
    return forwardCall("wn_SolidWatchUpdater_skip", argv, argc, result);
}
