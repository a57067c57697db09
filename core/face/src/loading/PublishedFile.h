// Writing a file of a folder that other processes read at any time: they find it whole or not at all.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace mw::detail {

// What wn::utils::SharedFile, and so every data-file writer, appends to a file's name for its lock file.
constexpr std::string_view LOCK_EXTENSION = ".lock";

// Writes `file` through `write`(path) under a name of its own beside it ("<file>.<16 hex digits>.part"),
// then renames that to `file`, which replaces the file there at once: a reader opens the old file or the
// new one, never a part, and needs no lock. The lock file that the writers leave beside the name they write
// goes with it, as no other process knows that name. Throws what `write` throws, or std::runtime_error with
// the system's reason when the rename fails; the part written is removed then.
void publishFile(std::filesystem::path const& file, std::function<void(std::filesystem::path const&)> const& write);

} // namespace mw::detail
