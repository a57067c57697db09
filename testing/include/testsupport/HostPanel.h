// The panel as the simulated host drives it: the host's interface colours, which the panel page takes
// its own from, and the idle events the host sends while the panel is open. For tests that link hostsim.
#pragma once

#include "hostsim/Host.h"

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// The host's dark interface scheme, 8-bit channels (the host hands out each times 257): background
// 30, disabled text 90, highlight (46, 136, 255), hot text 250.
inline void useDarkScheme(hostsim::Host& host)
{
    const auto colour = [](int r, int g, int b) {
        return PF_App_Color{static_cast<A_u_short>(r * 257), static_cast<A_u_short>(g * 257),
                            static_cast<A_u_short>(b * 257)};
    };
    host.appColors[1000] = colour(30, 30, 30);
    host.appColors[23] = colour(90, 90, 90);
    host.appColors[5] = colour(46, 136, 255);
    host.appColors[55] = colour(250, 250, 250);
}

// Ticks the host and, given an effect, sends it an idle event, as the host does while the panel is
// open, until `done`, at most 250 times; false when it never was, or when the effect failed an idle event.
inline bool pumpUntil(hostsim::Host& host, hostsim::EffectInstance* idle, const std::function<bool()>& done)
{
    for (int tick = 0; tick < 250; ++tick) {
        host.tick();
        if (idle != nullptr && host.event(*idle, hostsim::Host::EventSetup::ofType(PF_Event_IDLE)) != PF_Err_NONE) {
            return false;
        }
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace testsupport
