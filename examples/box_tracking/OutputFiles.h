// Output files are tried before any work, so that a long run does not end in a file it cannot write.
#pragma once

#include <string>
#include <vector>

namespace box_tracking {

// Opens each file for writing without changing what it holds (one that did not exist is removed
// again). Throws std::runtime_error naming the first file that cannot be written and the system's
// reason.
void checkWritable(std::vector<std::string> const& paths);

} // namespace box_tracking
