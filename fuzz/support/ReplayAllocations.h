// The replay's count of the memory each input asks for (ReplayAllocations.cpp).
#pragma once

namespace fuzz {

// Starts the count of the next input.
void startInput();

} // namespace fuzz
