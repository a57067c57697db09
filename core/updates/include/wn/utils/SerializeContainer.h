// The stored text of version lists: the entry count, then each entry after one blank.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "wn/Version.h"

namespace wn::utils {

// A version paired with a time in whole seconds since the Unix epoch.
using VersionAndTime = std::pair<Version, std::int64_t>;

// "2 1.4.0 2.1.0"
void serializeContainer(std::ostream& stream, const std::vector<Version>& versions);
// "1 1.4.0 1700000000"
void serializeContainer(std::ostream& stream, const std::vector<VersionAndTime>& entries);

// Reading never fails: a count that cannot be read gives an empty list; an entry that cannot be read
// whole is kept with what was read and ends the reading.
void deserializeContainer(std::istream& stream, std::vector<Version>& versions);
void deserializeContainer(std::istream& stream, std::vector<VersionAndTime>& entries);

} // namespace wn::utils
