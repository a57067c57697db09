// Host collections.
#include "ae/aegp/Collection.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/HostCall.h"

namespace ae::aegp {

// The disposer captures the suite pointer rather than `this`, so disposal at the end of the
// lifetime does not need the Collection object alive. The capture reads collectionSuite_ during
// construction, which only works while that member is declared before handle_.
Collection::Collection(const SuitesProvider& suites, const utils::Lifetime& lifetime,
                       const std::function<AEGP_Collection2H()>& factory)
    : suites_(&suites), collectionSuite_(&suites.aegpCollectionSuite2()),
      handle_(lifetime.allocate(factory, [collections = collectionSuite_](AEGP_Collection2H collection) {
          checkAErr(AE_SUITE_CALL(*collections, AEGP_DisposeCollection)(collection));
      }))
{}

std::shared_ptr<Collection> Collection::newCollection(AEGP_PluginID pluginId, const SuitesProvider& suites,
                                                      const utils::Lifetime& lifetime)
{
    const AEGP_CollectionSuite2* collections = &suites.aegpCollectionSuite2();
    return std::make_shared<Collection>(suites, lifetime, [pluginId, collections] {
        AEGP_Collection2H collection = nullptr;
        checkAErr(AE_SUITE_CALL(*collections, AEGP_NewCollection)(pluginId, &collection));
        return nonNull(collection);
    });
}

// The factory holds `comp` by reference, so it must run while that composition is alive. The new
// collection is filled by the host from the composition's current selection.
std::shared_ptr<Collection> Collection::newFromCompSelection(AEGP_PluginID pluginId, const SuitesProvider& suites,
                                                             const Comp& comp, const utils::Lifetime& lifetime)
{
    const AEGP_CompSuite11* comps = &suites.aegpCompSuite11();
    return std::make_shared<Collection>(suites, lifetime, [pluginId, comps, &comp] {
        AEGP_Collection2H collection = nullptr;
        checkAErr(
            AE_SUITE_CALL(*comps, AEGP_GetNewCollectionFromCompSelection)(pluginId, comp.toHandle(), &collection));
        return nonNull(collection);
    });
}

// The host receives the address of a local copy, not the caller's entry.
void Collection::pushBack(const AEGP_CollectionItemV2& entry)
{
    const AEGP_CollectionItemV2 copy = entry;
    checkAErr(AE_SUITE_CALL(*collectionSuite_, AEGP_CollectionPushBack)(toHandle(), &copy));
}

} // namespace ae::aegp
