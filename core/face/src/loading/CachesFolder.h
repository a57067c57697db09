// The per-user caches folder as converted face data keeps it: a folder no other user can change, holding
// files no other user can change, so that what a load reads there was written by the user (or the
// superuser). The key in a converted file's name covers its sources, not the file itself.
#pragma once

#include <filesystem>

namespace mw::detail {

// The caches folder (wn::utils::determineCorvaneCachesDir). A folder of the user's own that its group or
// others may write in (made under a umask of 002, say) loses those write bits. Throws std::runtime_error,
// naming the folder, when another user could still add, remove or replace files in it: it belongs to
// another user, or its bits cannot be changed; and what determineCorvaneCachesDir throws.
std::filesystem::path privateCachesFolder();

// Whether nobody but the user and the superuser can have changed the file: a regular file (not a link)
// owned by one of them that neither its group nor others may write.
bool changeableByOwnerAlone(std::filesystem::path const& file);

} // namespace mw::detail
