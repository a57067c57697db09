// The process-wide effect registry: one driver per effect, built once by the first call of any export.
#pragma once

#include "framework/ComplexUIPluginDriver.h"
#include "framework/EcwPluginDriver.h"

#include <memory>

namespace framework {

struct Registry {
    std::shared_ptr<ComplexUIPluginDriver> solidWatch;
    std::shared_ptr<EcwPluginDriver> mienWatch;
};

// Builds the registry on the first call, once, also when first called from two threads at once.
const Registry& registry();
// How often the registry was built in this process (0 or 1).
int registryBuilds();

} // namespace framework
