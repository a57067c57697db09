// The two shared libraries as a host sees them: libCorvaneC exports exactly the functions its header
// declares, binds its own calls of them inside itself, the plug-in loads it from its own folder, and
// that folder, copied elsewhere, loads with nothing of the machine that built it.
#include "testsupport/BuildTree.h"
#include "testsupport/DynamicSymbols.h"
#include "testsupport/ResidentLibraries.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<std::string> withPrefixWn(const std::set<std::string>& names)
{
    std::set<std::string> result;
    for (const std::string& name : names)
        if (name.rfind("wn_", 0) == 0)
            result.insert(name);
    return result;
}

// Every function the public headers declare with WN_API.
std::set<std::string> declaredFunctions()
{
    const std::regex declaration(R"(WN_API\s[^;]*?\b(wn_\w+)\s*\()");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::sourceTreePath(CAPI_HEADER_DIR))) {
        std::ifstream file(entry.path());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

std::string listOf(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

std::set<std::string> minus(const std::set<std::string>& a, const std::set<std::string>& b)
{
    std::set<std::string> result;
    for (const std::string& name : a)
        if (!b.count(name))
            result.insert(name);
    return result;
}

TEST(SharedLibraries, TheCoreExportsExactlyTheDeclaredFunctions)
{
    const auto declared = declaredFunctions();
    ASSERT_GT(declared.size(), 100u);
    const auto exported = testsupport::dynamicSymbols(testsupport::buildTreePath(CORVANE_C_LIBRARY), "--defined-only");
    EXPECT_EQ(withPrefixWn(exported), exported) << "exported beside the C interface";
    EXPECT_TRUE(minus(declared, exported).empty()) << "declared, not exported: " << listOf(minus(declared, exported));
    EXPECT_TRUE(minus(exported, declared).empty()) << "exported, not declared: " << listOf(minus(exported, declared));
}

TEST(SharedLibraries, TheCoreCallsItsOwnExportsDirectly)
{
    const std::string relocations = testsupport::commandOutput("readelf -rW '" + testsupport::buildTreePath(CORVANE_C_LIBRARY).string() + "'");
    EXPECT_EQ(relocations.find(" wn_"), std::string::npos) << "a call of an export goes through the symbol table";
}

TEST(SharedLibraries, ThePluginTakesEveryCoreFunctionFromTheCoreBesideIt)
{
    const auto needed = withPrefixWn(testsupport::dynamicSymbols(testsupport::buildTreePath(CORVANE_PLUGIN_LIBRARY), "--undefined-only"));
    const auto exported = testsupport::dynamicSymbols(testsupport::buildTreePath(CORVANE_C_LIBRARY), "--defined-only");
    EXPECT_TRUE(minus(needed, exported).empty()) << "missing in the core: " << listOf(minus(needed, exported));

    void* plugin = dlopen(testsupport::buildTreePath(CORVANE_PLUGIN_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL | testsupport::KEEP_RESIDENT_UNDER_SANITIZERS);
    ASSERT_NE(plugin, nullptr) << dlerror();
    void* core = dlopen(CORVANE_C_SONAME, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(core, nullptr) << "the plug-in did not load " << CORVANE_C_SONAME;
    if (core)
        dlclose(core);
    dlclose(plugin);
}

// The run paths a library's dynamic section names.
std::vector<std::string> runPaths(const std::filesystem::path& library)
{
    const std::regex entry(R"(\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]*)\])");
    const std::string section = testsupport::commandOutput("readelf -dW '" + library.string() + "'");
    std::vector<std::string> paths;
    for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it)
        paths.push_back((*it)[1].str());
    return paths;
}

// In a process of its own: loads the plug-in from `folder` and exits with 0 when the core,
// onnxruntime, the WebSocket library and the desktop facilities came from there too, otherwise with 1 and what was loaded
// from where.
[[noreturn]] void loadPluginAndCheckWhereFrom(const std::filesystem::path& folder)
{
    if (dlopen((folder / "libCorvanePlugin.so").c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::_Exit(1);
    }
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* names) {
            static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    int fromTheFolder = 0;
    for (const std::string& name : loaded) {
        const std::string file = std::filesystem::path(name).filename().string();
        if (file.rfind("libCorvaneC.so", 0) == 0 || file.rfind("libonnxruntime.so", 0) == 0 ||
            file == "libtessary.so" || file == "libappkit.so") {
            std::fprintf(stderr, "%s\n", name.c_str());
            if (std::filesystem::path(name).parent_path() == folder)
                ++fromTheFolder;
        }
    }
    std::_Exit(fromTheFolder == 4 ? 0 : 1);
}

// The build's library folder copied elsewhere, as a host installs it: every run path is $ORIGIN
// alone, so nothing is looked for where the build found it (the dependency cache), and the loader
// takes the core, onnxruntime, the WebSocket library and the desktop facilities from the copy.
TEST(SharedLibraries, ACopiedLibraryFolderLoadsOnItsOwn)
{
    const std::filesystem::path built = testsupport::buildTreePath(CORVANE_PLUGIN_LIBRARY).parent_path();
    // In the test's own home, made afresh: the process that checks the loading runs this test again
    // up to that point, and ends there.
    const std::filesystem::path copy = std::filesystem::path(std::getenv("HOME")) / "copied-libraries";
    std::filesystem::remove_all(copy);
    std::filesystem::create_directories(copy);
    for (const auto& entry : std::filesystem::directory_iterator(built))
        std::filesystem::copy(entry.path(), copy / entry.path().filename(),
                              std::filesystem::copy_options::copy_symlinks);
    for (const char* library :
         {"libCorvaneC.so", "libCorvanePlugin.so", "libonnxruntime.so.1.10.0", "libtessary.so", "libappkit.so"}) {
        ASSERT_TRUE(std::filesystem::exists(copy / library)) << library << " is not beside the libraries";
        for (const std::string& path : runPaths(copy / library))
            EXPECT_EQ(path, "$ORIGIN") << library;
    }

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadPluginAndCheckWhereFrom(copy), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(copy);
}

} // namespace
