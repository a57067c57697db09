// The replay's count of the memory each input asks for (ReplayAllocations.cpp).
#pragma once

namespace fuzz {

// Starts the count of the next input. Weak: a build that bounds memory through AddressSanitizer links no
// count.
__attribute__((weak)) void startInput();

} // namespace fuzz
