// A simulated project (one 1920 x 1080 composition at 30 frames a second with one layer) and a suites
// provider on the fixture's lifetime; every test ends with the host's ledger at zero.
#pragma once

#include "ae/SuitesProvider.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Item.h"
#include "ae/aegp/Layer.h"

#include "HostFixture.h"

#include <memory>
#include <optional>

namespace aetest {

class AegpFixture : public HostFixture {
protected:
    void SetUp() override
    {
        hostComp = &host.project().addComp("Comp", 1920, 1080, {1, 30});
        hostLayer = &host.project().addLayer(*hostComp, "Clip");
        suites.emplace(basic(), lifetime.lifetime());
    }
    void TearDown() override
    {
        if (!lifetime.lifetime().isTerminated()) {
            lifetime.terminate();
        }
        host.closeProject();
        HostFixture::TearDown();
    }

    AEGP_PluginID pluginId() { return host.pluginId; }

    std::shared_ptr<ae::aegp::Item> item(const hostsim::Comp& comp)
    {
        return ae::aegp::Item::getByID(ae::aegp::Item::ID{comp.item->id}, *suites, pluginId(), lifetime.lifetime());
    }
    std::shared_ptr<ae::aegp::Comp> comp() { return item(*hostComp)->toComp(); }
    // The wrapper of a layer of the fixture's composition.
    std::shared_ptr<ae::aegp::Layer> layer(const hostsim::Layer& which)
    {
        return comp()->getLayerByIndex(hostsim::layerIndex(which));
    }
    std::shared_ptr<ae::aegp::Layer> layer() { return layer(*hostLayer); }

    hostsim::Comp* hostComp = nullptr;
    hostsim::Layer* hostLayer = nullptr;
    std::optional<ae::SuitesProvider> suites;
};

} // namespace aetest
