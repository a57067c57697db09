// The library's location, data folder and per-user folders.
#include "wn/utils/Paths.h"

#include "wn/utils/Environment.h"

#include <boost/filesystem/operations.hpp>

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

namespace wn::utils {

namespace {

// The loader reports the name the library was loaded by, which is relative when it was loaded by a
// relative name: it is made absolute against the working folder of that moment, so that a later
// change of folder cannot move the files looked up beside the library (cacert.pem, the data).
boost::filesystem::path findModulePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void const*>(&findModulePath), &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == '\0') {
        return {};
    }
    boost::system::error_code error;
    const boost::filesystem::path absolute = boost::filesystem::absolute(info.dli_fname);
    const boost::filesystem::path canonical = boost::filesystem::weakly_canonical(absolute, error);
    return error ? absolute : canonical;
}

std::string homeFolder()
{
    std::string home;
    if (readEnvVar("HOME", home)) {
        return home;
    }
    if (passwd const* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    throw std::runtime_error("cannot determine the home folder: HOME is not set and the user has no password entry");
}

} // namespace

boost::filesystem::path const& getCurrentModulePath()
{
    static const boost::filesystem::path path = findModulePath();
    return path;
}

boost::filesystem::path const& getCurrentModuleDirPath()
{
    static const boost::filesystem::path folder = getCurrentModulePath().parent_path();
    return folder;
}

namespace {
// Found while the library is being loaded, before the host can change its working folder.
[[maybe_unused]] const bool modulePathFoundAtLoad = !getCurrentModuleDirPath().empty();
} // namespace

boost::filesystem::path getCurrentDataPath()
{
    static const boost::filesystem::path defaultDataPath = getCurrentModuleDirPath() / ".." / "data";
    std::string value;
    if (readEnvVar("CORVANE_DATA_PATH", value) && !value.empty()) {
        boost::filesystem::path configured(value);
        return configured.has_root_directory() ? configured : getCurrentModuleDirPath() / configured;
    }
    return defaultDataPath;
}

boost::filesystem::path getCorvaneDir()
{
    return boost::filesystem::path(homeFolder() + "/.config") / ".corvane";
}

boost::filesystem::path determineCorvaneCachesDir()
{
    const boost::filesystem::path dir = getCorvaneDir() / "cache";
    const auto status = boost::filesystem::status(dir);
    if (!boost::filesystem::exists(status)) {
        boost::filesystem::create_directories(dir);
    }
    return dir;
}

boost::filesystem::path pathFromUtf8String(char const* text)
{
    return text == nullptr ? boost::filesystem::path() : boost::filesystem::path(std::string(text));
}

std::string pathToUtf8String(boost::filesystem::path const& path)
{
    return path.string();
}

std::filesystem::path toStdPath(boost::filesystem::path const& path)
{
    return path.native();
}

boost::filesystem::path toBoostPath(std::filesystem::path const& path)
{
    return path.native();
}

} // namespace wn::utils
