// Which geometry the overlay's GL buffers of an effect instance were last filled from: the map
// "DrawProperties" in the instance's resettable data (one host session), created when absent.
#pragma once

#include "ae/InData.h"
#include "utils/Dynamic.h"
#include "utils/Hash.h"

#include <optional>

namespace components::draw {

class DrawProperties {
public:
    // The view over the sequence data of the running command's instance.
    explicit DrawProperties(const ae::InData& inData);
    // The view over an instance's resettable data map.
    explicit DrawProperties(const ::utils::Dynamic::Map& resetableExtra);

    // "drawGeoHash": none when missing or null.
    std::optional<::utils::Hash> drawGeoHash() const;
    // A hash is stored as a 64-bit primitive; none as null, so the next draw refills the buffers.
    void setDrawGeoHash(std::optional<::utils::Hash> hash) const;

private:
    ::utils::Dynamic::Map map_;
};

} // namespace components::draw
