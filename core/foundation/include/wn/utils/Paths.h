// The library's own location, its data folder, the per-user folders, UTF-8 path conversion and the
// conversion to the standard library's paths.
#pragma once

#include <boost/filesystem/path.hpp>

#include <filesystem>
#include <string>

namespace wn::utils {

// The file of the core library itself, and its folder: absolute, found once when the library is
// loaded.
boost::filesystem::path const& getCurrentModulePath();
boost::filesystem::path const& getCurrentModuleDirPath();

// CORVANE_DATA_PATH when set and not empty (a relative value taken from the library's folder),
// else library folder / ".." / "data". The environment is read on every call.
boost::filesystem::path getCurrentDataPath();

// HOME/.config/.corvane (HOME from the environment, else from the user's password entry).
// Throws std::runtime_error when neither gives a home folder.
boost::filesystem::path getCorvaneDir();

// getCorvaneDir() / "cache", created when missing; filesystem failures throw
// boost::filesystem::filesystem_error.
boost::filesystem::path determineCorvaneCachesDir();

boost::filesystem::path pathFromUtf8String(char const* text);
std::string pathToUtf8String(boost::filesystem::path const& path);

// The same path in the standard library's type and back, for modules that work with std::filesystem
// where they meet the paths above.
std::filesystem::path toStdPath(boost::filesystem::path const& path);
boost::filesystem::path toBoostPath(std::filesystem::path const& path);

} // namespace wn::utils
