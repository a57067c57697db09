// State that belongs to the host's main thread and takes no lock (the process-wide registries of the
// instances): a call from any other thread is the caller's fault and is refused, in every build, before
// the state is touched.
#pragma once

namespace framework {

// Raises an illegal-state error naming `state` unless the calling thread is the host's main thread.
void requireMainThread(const char* state);

} // namespace framework
