// The two shared libraries as a host sees them: libCorvaneC exports exactly the functions its header
// declares, binds its own calls of them inside itself, and the plug-in loads it from its own folder.
#include "testsupport/DynamicSymbols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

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
    for (const auto& entry : std::filesystem::directory_iterator(CAPI_HEADER_DIR)) {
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
    const auto exported = testsupport::dynamicSymbols(CORVANE_C_LIBRARY, "--defined-only");
    EXPECT_EQ(withPrefixWn(exported), exported) << "exported beside the C interface";
    EXPECT_TRUE(minus(declared, exported).empty()) << "declared, not exported: " << listOf(minus(declared, exported));
    EXPECT_TRUE(minus(exported, declared).empty()) << "exported, not declared: " << listOf(minus(exported, declared));
}

TEST(SharedLibraries, TheCoreCallsItsOwnExportsDirectly)
{
    const std::string relocations = testsupport::commandOutput("readelf -rW '" + std::string(CORVANE_C_LIBRARY) + "'");
    EXPECT_EQ(relocations.find(" wn_"), std::string::npos) << "a call of an export goes through the symbol table";
}

TEST(SharedLibraries, ThePluginTakesEveryCoreFunctionFromTheCoreBesideIt)
{
    const auto needed = withPrefixWn(testsupport::dynamicSymbols(CORVANE_PLUGIN_LIBRARY, "--undefined-only"));
    const auto exported = testsupport::dynamicSymbols(CORVANE_C_LIBRARY, "--defined-only");
    EXPECT_TRUE(minus(needed, exported).empty()) << "missing in the core: " << listOf(minus(needed, exported));

    void* plugin = dlopen(CORVANE_PLUGIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    void* core = dlopen(CORVANE_C_SONAME, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(core, nullptr) << "the plug-in did not load " << CORVANE_C_SONAME;
    if (core)
        dlclose(core);
    dlclose(plugin);
}

} // namespace
