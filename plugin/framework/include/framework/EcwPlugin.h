// The interface each effect of the plug-in implements; the host never calls an effect directly.
#pragma once

#include <exception>

namespace framework {

class EcwPlugin {
public:
    virtual ~EcwPlugin() = default;

    // Gives the effect a say over a failure that escaped one of its commands before it is reported:
    // the failure returned is the one reported. By default, the failure itself.
    virtual std::exception_ptr processException(std::exception_ptr failure) { return failure; }
};

} // namespace framework
