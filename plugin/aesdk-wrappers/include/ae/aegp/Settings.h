// The host's machine-specific application preferences, read through the persistent-data suite.
#pragma once

#include "ae/SuitesProvider.h"

#include "hostsdk/General.h"

#include <cstdint>
#include <string>

namespace ae::aegp {

class Settings {
public:
    // Opens the preferences blob (the blob belongs to the host). A failing call raises its host error,
    // a null blob is a null-reference error.
    explicit Settings(const SuitesProvider& suites);

    // The entry as a signed 32-bit number; `fallback` when the host has none.
    std::int32_t getLong(const std::string& section, const std::string& key, std::int32_t fallback) const;

    // The entry as UTF-8 text up to its first NUL; `fallback` when the host has none. A value of up to
    // 4095 bytes takes one host call, a longer one a second call into a buffer of its reported size.
    std::string getString(const std::string& section, const std::string& key, const std::string& fallback) const;

private:
    const AEGP_PersistentDataSuite4* suite_;
    AEGP_PersistentBlobH blob_;
};

} // namespace ae::aegp
