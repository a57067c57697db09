// The four identity values of an effect object, fixed when it is made and answered by the identity
// members of the effect interface.
#pragma once

#include "framework/EcwPlugin.h"

#include <string>
#include <utility>

namespace framework {

struct PluginIdentity {
    std::string name;
    std::string description;
    std::string matchName;
    ae::Version version;
};

// `Base` is EcwPlugin or one of its refinements.
template <class Base>
class WithIdentity : public Base {
public:
    explicit WithIdentity(PluginIdentity identity) : identity_(std::move(identity)) {}

    std::string name() const override { return identity_.name; }
    std::string description() const override { return identity_.description; }
    std::string matchName() const override { return identity_.matchName; }
    ae::Version version() const override { return identity_.version; }

private:
    const PluginIdentity identity_;
};

} // namespace framework
