// The interface each effect of the plug-in implements; the host never calls an effect directly, its
// driver does.
#pragma once

#include "ae/Version.h"
#include "hostsdk/Effect.h"
#include "utils/Lifetime.h"

#include <exception>
#include <string>

namespace framework {

class EcwContainer;
namespace effect {
class PFEffect;
}

class EcwPlugin {
public:
    virtual ~EcwPlugin() = default;

    virtual std::string name() const = 0;
    virtual std::string description() const = 0;
    virtual std::string matchName() const = 0;
    virtual ae::Version version() const = 0;
    // The About command's message.
    virtual std::string about() const = 0;

    // Appends the effect's elements to the root of its Effect Controls; run once per process.
    virtual void ecwLayout(EcwContainer& root) = 0;
    // A custom-UI event of an instance.
    virtual void event(effect::PFEffect& effect, PF_EventExtra& extra) = 0;
    // A world drawn over the rendered frame, or null for none. It may live on `scratch`, which ends
    // after the render's output is made. Called from render threads.
    virtual PF_EffectWorld* drawOverlay(const utils::Lifetime& scratch, effect::PFEffect& effect) = 0;

    // Gives the effect a say over a failure that escaped one of its commands before it is reported:
    // the failure returned is the one reported. By default, the failure itself.
    virtual std::exception_ptr processException(std::exception_ptr failure) { return failure; }
};

} // namespace framework
