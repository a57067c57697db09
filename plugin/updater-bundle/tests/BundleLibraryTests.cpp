// The update dialog's external-object library as the script engine and the dynamic linker see it. Here
// no plug-in is loaded in the process: the library must not load one.
#include "hostsdk/ExternalObject.h"
#include "testsupport/BuildTree.h"
#include "testsupport/DynamicSymbols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

const std::filesystem::path bundle = testsupport::buildTreePath(CORVANE_UPDATER_BUNDLE);

TEST(UpdaterBundle, ExportsExactlyTheEntryPointsAndTheThreeFunctions)
{
    EXPECT_EQ(bundle.filename(), "SolidWatchUpdater.bundle");
    const std::set<std::string> expected = {"ESInitialize", "ESGetVersion", "ESFreeMem", "ESTerminate",
                                            "download",     "pause",        "skip"};
    EXPECT_EQ(testsupport::dynamicSymbols(bundle, "--defined-only"), expected);
    // A lookup of `pause` in the library never reaches the C library's function of that name.
    EXPECT_EQ(testsupport::dynamicSymbols(bundle, "--undefined-only").count("pause"), 0u);
}

TEST(UpdaterBundle, WithoutThePluginInTheProcessEveryCallFailsAndNothingIsLoaded)
{
    void* library = dlopen(bundle.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto initialize = reinterpret_cast<ESInitializeFunc>(dlsym(library, "ESInitialize"));
    auto version = reinterpret_cast<ESGetVersionFunc>(dlsym(library, "ESGetVersion"));
    auto freeMem = reinterpret_cast<ESFreeMemFunc>(dlsym(library, "ESFreeMem"));
    auto terminate = reinterpret_cast<ESTerminateFunc>(dlsym(library, "ESTerminate"));
    ASSERT_TRUE(initialize && version && freeMem && terminate);

    EXPECT_EQ(initialize(nullptr, 0), nullptr);
    EXPECT_EQ(version(), -29);
    freeMem(nullptr);
    terminate();
    TaggedData handle{};
    handle.type = kTaggedDataInteger;
    handle.data.intval = 1;
    for (const char* name : {"download", "pause", "skip"}) {
        auto call = reinterpret_cast<ESCallableFunc>(dlsym(library, name));
        ASSERT_NE(call, nullptr) << name;
        TaggedData result{};
        EXPECT_EQ(call(&handle, 1, &result), -29) << name;
    }

    const std::filesystem::path plugin = bundle.parent_path() / "libCorvanePlugin.so";
    ASSERT_TRUE(std::filesystem::exists(plugin));
    EXPECT_EQ(dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library loaded the plug-in";
    dlclose(library);
}

} // namespace
