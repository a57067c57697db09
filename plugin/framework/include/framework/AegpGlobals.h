// What the general entry point keeps for the whole process: the host's basic suite and the plug-in
// id. Code outside host commands builds its suites providers on the basic suite.
#pragma once

#include "hostsdk/General.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace framework {

// The basic suite stored at start-up; a read before it was stored is a null-reference error.
const SPBasicSuite& aegpPicaBasicP();
// Stores (or, with null, forgets) the basic suite.
void setAegpPicaBasicP(const SPBasicSuite* basicSuite);

// The plug-in id the host handed to the general entry point.
extern std::atomic<AEGP_PluginID> aegpPluginIdAtomic;

// The host's version, as start-up read it from "app.version".
struct AEVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;
    bool beta = false;

    friend bool operator==(const AEVersion&, const AEVersion&) = default;
    std::int32_t hashCode() const;
    // "AEVersion(major=23, minor=6, patch=2, beta=false)".
    std::string toString() const;
};

// The host version stored at start-up; a read while none is stored fails.
AEVersion aeVersion();
// Stores (or, with none, forgets) the host version.
void setAeVersion(std::optional<AEVersion> version);

} // namespace framework
